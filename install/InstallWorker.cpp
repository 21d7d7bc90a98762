/*
 * Runs one product installation from download to registry entry, with the helpers it needs.
 * install resolves the download, works in a per-product folder under the data folder's "downloads"
 * that a WorkFolderGuard deletes on every later return, downloads and verifies the package,
 * unpacks it, places each item with placeItem and, for products with a program, replaces the
 * application folder. It then deletes the copies detected before the install that this run did not
 * put back, asks once for elevation for those it could not delete, and records the placed paths in
 * the registry under the installer's lock. Failures return a sentence for the user; success
 * returns empty.
 */
#include "install/EngineRules.h"
#include "install/FileOperations.h"
#include "install/Installer.h"

#include <utility>
#include <vector>

namespace t0rv4
{
namespace
{
// The result when the progress callback asks to stop.
const juce::String stopped ("Stopped");

// The catalogue's file name when given, else the last part of the URL with its escapes decoded;
// install passes either through createLegalFileName and safeChildFile.
juce::String downloadFileName (const PlatformDownload& download)
{
    if (download.fileName.isNotEmpty ())
        return download.fileName;
    return juce::URL::removeEscapeChars (juce::URL (download.url).getFileName ());
}

// A dangling link is not found by exists() yet still occupies the name, so both count as present.
bool existsOrIsLink (const juce::File& item)
{
    return item.exists () || item.isSymbolicLink ();
}

// Puts the application's files at appFolder. An old folder there is ours (the
// caller checked); it is kept aside until the new one is in place, and put back
// when that fails. One that cannot be deleted then stays aside as leftAside.
bool replaceApplicationFolder (const juce::File& programFile, const juce::File& extractionFolder,
    const juce::File& appFolder, bool& oldInUse, juce::File& leftAside)
{
    // Leftovers of earlier replacements in the same parent are deleted before a new copy is moved
    // aside.
    removeOldCopiesAside (appFolder.getParentDirectory ());
    juce::File aside;
    if (existsOrIsLink (appFolder))
    {
        // getNonexistentChildFile picks a free name next to the target, so an earlier leftover
        // that could not be deleted does not block the move.
        aside = appFolder.getParentDirectory ().getNonexistentChildFile (
            "." + appFolder.getFileName () + ".replaced", {}, false);
        // The caller reports this failure as the old program possibly still being open.
        if (!appFolder.moveFileTo (aside))
        {
            oldInUse = true;
            return false;
        }
    }

    // When the program lies directly in the extraction folder, that folder's whole content becomes
    // the application folder; otherwise the program's own folder is moved to appFolder.
    const auto placed = samePath (programFile.getParentDirectory (), extractionFolder)
        ? appFolder.createDirectory ().wasOk () && moveFolderContents (extractionFolder, appFolder)
        : moveItem (programFile.getParentDirectory (), appFolder);

    if (!placed)
    {
        // The half-placed folder is removed before the old one is moved back to its name.
        appFolder.deleteRecursively ();
        if (aside != juce::File ())
            aside.moveFileTo (appFolder);
        return false;
    }
    // The new folder stays in place even when the old copy cannot be deleted; leftAside lets
    // install report it.
    if (aside != juce::File () && !aside.deleteRecursively ())
        leftAside = aside;
    return true;
}
} // namespace

juce::String Installer::install (const CatalogProduct& product, ProgressCallback progress, LocalSource local)
{
    // A missing callback becomes one that never asks to stop.
    if (!progress)
        progress = [] (double, const juce::String&) { return true; };
    const auto download = product.downloadFor (platformKey);
    if (download.url.isEmpty ())
        return product.name + " has no download for this system yet.";
    // Projects leave here, before any of the download and folder handling below.
    if (product.kind == "project")
        return installProject (product, progress, local);

    // Names from the catalogue lead only into the work folder.
    const auto dataFolder = fileFromPath (dataDir);
    // createLegalFileName and safeChildFile keep an id or file name from leading outside the
    // downloads folder; any empty result ends the install before anything is written.
    const auto work
        = safeChildFile (dataFolder.getChildFile ("downloads"), juce::File::createLegalFileName (product.id));
    const auto package = safeChildFile (work, juce::File::createLegalFileName (downloadFileName (download)));
    if (dataFolder == juce::File () || work == juce::File () || package == juce::File ())
        return unusableName (product);

    InstallPaths paths;
    juce::StringArray recordedBefore;
    {
        // The folders and the earlier record are copied under the lock, and the rest of the
        // install works on these copies without holding it.
        const juce::ScopedLock sl (lock);
        paths = folders;
        recordedBefore = recordedPaths (loadInstalled ().getProperty (juce::Identifier (product.id), {}));
    }
    // Rights are asked for only inside the folders this operation works in.
    setCurrentInstallFolders (paths);
    // Detection runs before anything moves, so before.paths lists the copies that may turn into
    // old copies below.
    const auto before = detectInstalled (product);

    // Wiping first removes what an earlier interrupted install left in the work folder; the guard
    // made below deletes it again on every return.
    work.deleteRecursively ();
    if (const auto created = work.createDirectory (); created.failed ())
        return created.getErrorMessage ();
    const WorkFolderGuard guard (work);

    const auto checked = download.sha256.isNotEmpty ();
    // Without a SHA-256 the install goes on only where mayInstallUnchecked allows it, and then
    // only into folders writableFolder accepts.
    if (!checked && !mayInstallUnchecked (download.url, local))
        return invalidChecksum;

    if (!progress (0.0, "Downloading"))
        return stopped;
    if (const auto failure = downloadToFile (download.url, package, progress, local); failure.isNotEmpty ())
        return failure;
    if (const auto failure = verifyChecksum (package, download.sha256); failure.isNotEmpty ())
        return failure;

    // Themes return here, before unpacking.
    if (product.kind == "theme")
        return installTheme (product, package, checked, progress);

    if (!progress (0.85, "Unpacking"))
        return stopped;
    const auto extraction = work.getChildFile ("x");
    if (const auto failure = unpackArchive (package, extraction); failure.isNotEmpty ())
        return "Could not unpack the download: " + failure;

    // Plugin products never place anything in the applications folder; other kinds may also
    // deliver APPS items.
    const auto kinds = product.kind == "plugin" ? paths.kindsWithFolder () : paths.kindsWithFolderAndApps ();
    std::vector<InstallItem> items;
    collectInstallItems (extraction, kinds, items, 0);
    if (items.empty () && product.kind == "plugin")
        return "There is no plugin for this system in the download.";

    if (!progress (0.92, "Installing"))
        return stopped;

    // Every destination is checked before the first item moves.
    std::vector<std::pair<juce::File, juce::File>> moves;
    for (auto& item : items)
    {
        const juce::File source (item.path);
        const auto folder = fileFromPath (paths.folderFor (item.kind));
        const auto destination = safeChildFile (folder, source.getFileName ());
        if (destination == juce::File ())
            return "Could not put " + source.getFileName () + " into " + folder.getFullPathName () + ".";
        // For an unchecked package, a destination folder that writableFolder rejects stops the
        // install before any item moves.
        if (!checked && !writableFolder (folder))
            return invalidChecksum;
        moves.emplace_back (source, destination);
    }

    juce::StringArray placed;
    for (auto& [source, destination] : moves)
    {
        // The first failing placement ends the install; items already placed stay where they are
        // and nothing is recorded in the registry.
        if (const auto failure = placeItem (source, destination); failure.isNotEmpty ())
            return failure;
        placed.add (destination.getFullPathName ());
    }

    juce::String launch;
    juce::File oldApplicationLeft;
    // Only a non-plugin product with an executable found in the extraction gets an application
    // folder; launch stays empty otherwise.
    if (product.kind != "plugin")
        if (const auto program = findLaunchExecutable (extraction, product.name); program.existsAsFile ())
        {
            const auto appsFolder = fileFromPath (paths.apps);
            if (!writableFolder (appsFolder))
                return "Tessaly Quillon may not write into " + paths.apps + ". Choose another folder under FOLDERS.";

            const auto appFolder = safeChildFile (appsFolder, juce::File::createLegalFileName (product.name));
            if (appFolder == juce::File ())
                return unusableName (product);

            // Only a folder this installer recorded for the product may be replaced.
            if (existsOrIsLink (appFolder) && !containsPath (recordedBefore, appFolder))
                return "A folder named " + appFolder.getFileName ()
                    + " that Tessaly Quillon did not install is already in " + paths.apps
                    + ". Move it away, or choose another folder under FOLDERS.";

            bool oldInUse = false;
            // oldInUse tells a failed move of the old folder aside apart from a failed placement
            // of the new one.
            if (!replaceApplicationFolder (program, extraction, appFolder, oldInUse, oldApplicationLeft))
                return oldInUse
                    ? "The old " + product.name + " could not be replaced. Is it still open? Close it and try again."
                    : "Could not put " + product.name + " into " + paths.apps + ".";

            placed.add (appFolder.getFullPathName ());
            launch = appFolder.getChildFile (program.getFileName ()).getFullPathName ();
        }

    // Reached only by a non-plugin download that held neither installable items nor a program.
    if (placed.isEmpty ())
        return "There is nothing for this system in the download.";

    // Old copies: what was installed before and is not where this install put it.
    // A recorded path outside the folders is deleted only when it names a plug-in
    // (an earlier VST3 folder); "installed.json" can be edited by the user.
    juce::var registry;
    {
        const juce::ScopedLock sl (lock);
        // Read under the lock so that recordedForAnotherProduct sees the registry as it is now.
        registry = loadInstalled ();
    }
    juce::StringArray leftovers;
    for (auto& path : before.paths)
    {
        const auto item = fileFromPath (path);
        // A detected path is kept when it is relative, was just placed, is neither a managed item
        // nor a plug-in, or belongs to another product's record.
        if (item == juce::File () || containsPath (placed, item)
            || !(isManagedItem (item, paths, product.kind) || isPluginItem (item))
            || recordedForAnotherProduct (registry, product.id, item))
            continue;
        // A parent left empty by the deletion is handed to removeEmptiedParent.
        if (deleteItem (item))
            removeEmptiedParent (item.getParentDirectory (), paths);
        else if (existsOrIsLink (item) && !path.endsWith (".app") && !path.endsWith (".desktop"))
            leftovers.add (path);
    }

    // Starts as the application copy left aside, if any; a leftover that survives the elevated
    // deletion replaces it, so the message names one folder only.
    auto remainingCopy = oldApplicationLeft;
    if (!leftovers.isEmpty ())
    {
        // One elevated run for all leftovers; its result text is not used, and the loop below
        // checks each path instead.
        deletePathsElevated (leftovers);
        for (auto& path : leftovers)
            if (existsOrIsLink (juce::File (path)))
                remainingCopy = juce::File (path);
    }

    {
        const juce::ScopedLock sl (lock);
        // Loaded again inside this lock, so the new entry replaces only this product's key in the
        // newest data.
        auto fresh = loadInstalled ();
        auto* entry = new juce::DynamicObject ();
        entry->setProperty ("version", product.latestVersion);
        entry->setProperty ("file", download.fileName);
        entry->setProperty ("installed", isoTimestamp (juce::Time::getCurrentTime ()));
        // Every placed destination, the application folder included; a later install reads these
        // as recordedBefore.
        entry->setProperty ("paths", placed);
        if (launch.isNotEmpty ())
            entry->setProperty ("launch", launch);
        fresh.getDynamicObject ()->setProperty (product.id, juce::var (entry));
        saveInstalled (fresh);
    }

    // The callback's answer is ignored here, since everything has been placed and recorded
    // already.
    progress (1.0, "Installed");

    if (remainingCopy != juce::File ())
        return "Installed, but an old copy is still in " + remainingCopy.getParentDirectory ().getFullPathName ()
            + " (the permission not given?) - your DAW sees it twice. Press REINSTALL and allow it, or delete it "
              "there.";
    return {};
}

//==============================================================================
std::unique_ptr<Installer> makeInstaller (const juce::String& dataFolder, const InstallPaths& installFolders,
    const juce::String& projectsFolder, const juce::String& storageFolder)
{
    // Downloads left from an earlier run are deleted before the installer exists; a relative data
    // folder is skipped.
    if (const auto folder = fileFromPath (dataFolder); folder != juce::File ())
    {
        folder.createDirectory ();
        folder.getChildFile ("downloads").deleteRecursively ();
    }
    return std::make_unique<Installer> (dataFolder, installFolders, projectsFolder, storageFolder);
}

WorkFolderGuard::WorkFolderGuard (const juce::File& workFolder)
    : folder (workFolder)
{
}

WorkFolderGuard::~WorkFolderGuard ()
{
    // Runs on every return of install after the guard is made, success or failure.
    folder.deleteRecursively ();
}

juce::String isoTimestamp (const juce::Time& time)
{
    const auto offsetMinutes = time.getUTCOffsetSeconds () / 60;
    // juce::Time counts months from 0, hence the + 1; the fields are local time, followed by the
    // offset.
    auto text = juce::String::formatted ("%04d-%02d-%02dT%02d:%02d:%02d.%03d", time.getYear (), time.getMonth () + 1,
        time.getDayOfMonth (), time.getHours (), time.getMinutes (), time.getSeconds (), time.getMilliseconds ());
    // Example: an offset of -330 minutes gives size 330 and the suffix "-05:30"; a zero offset is
    // written as "Z".
    if (offsetMinutes == 0)
        return text + "Z";
    const auto size = std::abs (offsetMinutes);
    return text + juce::String::formatted ("%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', size / 60, size % 60);
}
} // namespace t0rv4
