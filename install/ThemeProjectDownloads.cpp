/*
 * Installs theme files and downloads project files without overwriting anything already at the
 * destination. installTheme checks the product id and package, places the file in the shared
 * themes folder and records it in the installed registry under the Installer's lock.
 * installProject fetches a checksummed project into a hidden temporary file in the projects
 * folder, links it into place, and copies it into the storage folder when one is set. Files are
 * placed by hard links or by exclusive creation, so a file that is already there is kept.
 */
#include "install/EngineRules.h"
#include "install/FileOperations.h"
#include "install/Installer.h"
#include "platform/FileChecks.h"
#include "platform/Platform.h"

namespace t0rv4
{
namespace
{
// Returned whenever the progress callback asks to stop.
const juce::String stopped ("Stopped");

// Copies the file to target without ever replacing what is there: the copy is
// made beside the target under a hidden name and linked into place; where links
// are not supported, the target is created exclusively and filled.
bool copyWithoutOverwriting (const juce::File& source, const juce::File& target)
{
    // The hidden name is in the target's own folder, so the hard link below stays on one file
    // system.
    const auto temporary
        = target.getParentDirectory ().getNonexistentChildFile ("." + target.getFileName (), ".part", false);
    // The temporary file is removed on every path. After a link, the target keeps the content
    // under its own name.
    const juce::ScopeGuard removeTemporary { [&] { temporary.deleteFile (); } };
    if (!source.copyFileTo (temporary))
        return false;
    // A hard link cannot replace an existing target, so what is already there survives.
    if (platform::createHardLink (temporary, target))
        return true;
    // Fallback: the target is created new. False when it already exists or cannot be made.
    if (!platform::createNewFile (target))
        return false;

    bool copied = false;
    if (const auto in = source.createInputStream (); in != nullptr)
    {
        juce::FileOutputStream out (target);
        // Success needs every source byte written: the returned count must equal the source size,
        // and the flush must succeed.
        copied = out.openedOk () && out.writeFromInputStream (*in, -1) == source.getSize ();
        out.flush ();
        copied = copied && out.getStatus ().wasOk ();
    }
    // Only the file this call created is deleted on failure.
    if (!copied)
        target.deleteFile ();
    return copied;
}

// Puts the downloaded file at the project file's path by a hard link, which never
// replaces a file; without hard links, by an exclusive create.
bool saveProjectFile (const juce::File& download, const juce::File& projectFile)
{
    if (platform::createHardLink (download, projectFile))
        return true;
    // The link failed because the path is taken. A file already there counts as saved and is never
    // overwritten.
    if (projectFile.exists ())
        return true;
    return copyWithoutOverwriting (download, projectFile);
}
} // namespace

juce::File sharedThemesFolder ()
{
    // An environment variable can override the folder. An empty or unusable value falls back to a
    // fixed folder under the user's documents.
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("TESSALY_THEME_DIR", {});
    if (const auto folder = fileFromPath (chosen); folder != juce::File ())
        return folder;
    return platform::specialFolder (platform::Folder::documents).getChildFile ("Tessaly Studio/Themes");
}

juce::String Installer::installTheme (
    const CatalogProduct& product, const juce::File& package, bool checked, const ProgressCallback& progress)
{
    // An empty id, or one with any character other than ASCII letters, digits, '_' and '-', is
    // refused. The id becomes the file name and the registry key.
    if (product.id.isEmpty ()
        || !product.id.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"))
        return "The theme has an invalid ID.";
    if (!package.getFileName ().endsWithIgnoreCase (".hwtheme"))
        return "The download is not a Tessaly Music Group theme file.";
    if (!progress (0.92, "Installing theme"))
        return stopped;

    const auto folder = sharedThemesFolder ();
    if (folder == juce::File () || folder.createDirectory ().failed ())
        return "Could not create the shared themes folder: " + folder.getFullPathName ();
    if (!checked && !canWriteTo (folder))
        return invalidChecksum;

    // A device name such as "CON" is no file name on Windows.
    const auto target = safeChildFile (folder, product.id + ".hwtheme");
    // safeChildFile yields an empty File for a name it will not place inside the folder.
    if (target == juce::File ())
        return "The theme has an invalid ID.";
    if (const auto failure = placeItem (package, target); failure.isNotEmpty ())
        return failure;

    {
        // The registry is read, changed and saved under one lock, so two installs that take the
        // lock in turn cannot drop each other's entries.
        const juce::ScopedLock sl (lock);
        auto registry = loadInstalled ();
        auto* entry = new juce::DynamicObject ();
        entry->setProperty ("version", product.latestVersion);
        entry->setProperty ("file", target.getFileName ());
        entry->setProperty ("installed", isoTimestamp (juce::Time::getCurrentTime ()));
        entry->setProperty ("paths", juce::StringArray (target.getFullPathName ()));
        // An entry under the same id replaces the previous one.
        registry.getDynamicObject ()->setProperty (product.id, juce::var (entry));
        saveInstalled (registry);
    }

    progress (1.0, "Theme installed");
    return {};
}

juce::String Installer::installProject (const CatalogProduct& product, ProgressCallback progress, LocalSource local)
{
    // Without a callback, every progress step continues.
    if (!progress)
        progress = [] (double, const juce::String&) { return true; };
    const auto download = product.downloadFor (platformKey);
    const auto projectFile = fileFromPath (projectFilePath (product));
    // A SHA-256 digest in hex is 64 characters. Any other length means the download cannot be
    // checked.
    if (projectFile == juce::File () || download.sha256.length () != 64)
        return "The project listing is incomplete.";

    const auto projectsFolder = projectFile.getParentDirectory ();
    const auto storageFolder = fileFromPath (storageDir);
    const auto storageCopy = safeChildFile (storageFolder, projectFile.getFileName ());

    // The project is already downloaded, so only the storage copy may still be missing. No
    // download happens on this path.
    if (projectFile.existsAsFile ())
    {
        if (storageDir.isEmpty () || storageCopy.existsAsFile ())
            return {};
        if (storageCopy == juce::File ())
            return "The project is in Tessaly Studio Projects but could not be copied to " + storageDir;
        if (const auto created = storageFolder.createDirectory (); created.failed ())
            return created.getErrorMessage ();
        // When the storage folder is the projects folder, the copy would be the file itself.
        if (samePath (storageCopy, projectFile))
            return {};
        if (!copyWithoutOverwriting (projectFile, storageCopy))
            return "The project is in Tessaly Studio Projects but could not be copied to " + storageDir;
        return {};
    }

    // Folders are created before the download, so these failures surface before any bytes are
    // fetched.
    if (const auto created = projectsFolder.createDirectory (); created.failed ())
        return created.getErrorMessage ();
    if (storageDir.isNotEmpty ())
    {
        if (storageCopy == juce::File ())
            return "The project was saved in Projects but could not be copied to " + storageDir;
        if (const auto created = storageFolder.createDirectory (); created.failed ())
            return created.getErrorMessage ();
    }

    if (!progress (0.0, "Downloading project"))
        return stopped;

    // The temporary file sits in the projects folder, so saveProjectFile can hard-link it to the
    // project file.
    const auto temporary = projectsFolder.getNonexistentChildFile (".download-" + projectFile.getFileName (), {}, false);
    const juce::ScopeGuard removeTemporary { [&] { temporary.deleteFile (); } };
    if (const auto failure = downloadToFile (download.url, temporary, progress, local); failure.isNotEmpty ())
        return failure;
    if (verifyChecksum (temporary, download.sha256).isNotEmpty ())
        return "The download checksum did not match. Please try again.";

    if (!progress (0.95, "Saving project"))
        return stopped;
    // Saving fails only when nothing stands at the path afterwards.
    if (!saveProjectFile (temporary, projectFile) && !projectFile.exists ())
        return "Could not save the project in " + projectsDir;

    // The storage copy comes from the checked temporary file, which still exists until the guard
    // removes it.
    if (storageDir.isNotEmpty () && !storageCopy.existsAsFile () && !copyWithoutOverwriting (temporary, storageCopy))
        return "The project was saved in Projects but could not be copied to " + storageDir;

    progress (1.0, "Project downloaded");
    return {};
}
} // namespace t0rv4
