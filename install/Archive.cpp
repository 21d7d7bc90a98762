/*
 * Checks and unpacks downloaded packages. verifyChecksum compares a file's SHA-256 with the
 * catalogue's value, and unpackArchive picks zip or tar by file name, refuses archives with links,
 * special files or entries leaving the folder before writing anything, then walks the result once
 * more. The remaining functions work on an unpacked folder: collecting installable items by
 * extension, finding the executable to launch, moving contents into place and removing a parent
 * folder an uninstall left empty.
 */
#include "install/Archive.h"

#include "install/FileOperations.h"
#include "install/InstalledProducts.h"
#include "platform/BoundedRead.h"
#include "platform/Digest.h"
#include "platform/FileChecks.h"
#include "platform/Platform.h"

#include <cstring>
#include <optional>

namespace t0rv4
{
namespace
{
constexpr int tarTimeoutMs = 180000;

const juce::String notAZip ("The download is not a zip that can be opened.");

juce::String climbsOut (const juce::String& entry)
{
    return "The download holds an entry that leads outside its folder: " + entry;
}

juce::String linkOrSpecial (const juce::String& entry)
{
    return "The download holds a link or a special file: " + entry;
}

// An entry name may only lead into the extraction folder: not absolute, no drive,
// and no part that climbs up (Windows also reads "..." or ".. " as a step up).
bool staysInside (const juce::String& entry)
{
    // Backslashes count as separators, so "..\x" is caught like "../x"; a leading "/" or a drive
    // letter such as "C:" refuses the entry.
    const auto path = entry.replaceCharacter ('\\', '/');
    if (path.startsWithChar ('/') || (path.length () >= 2 && path[1] == ':'))
        return false;
    // Empty parts from "a//b" and single "." parts are allowed; any other part made only of dots
    // and spaces, such as ".." or ". .", counts as a step up.
    for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (part != "." && part.isNotEmpty () && part.containsOnly (". "))
            return false;
    return true;
}

// Walks without following links; the first item that is not a plain file or folder.
juce::String firstUnsafeItem (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        if (!platform::isPlainFileOrFolder (entry.getFile ()))
            return entry.getFile ().getRelativePathFrom (folder);
    return {};
}

juce::String unpackZip (const juce::File& archive, const juce::File& destination)
{
    juce::ZipFile zip (archive);
    // A file JUCE cannot read as a zip reports no entries, so it is refused like an empty archive.
    if (zip.getNumEntries () <= 0)
        return notAZip;

    // Every entry is looked at before the first is written: JUCE would create a
    // symbolic link for a link entry.
    for (int i = 0; i < zip.getNumEntries (); ++i)
    {
        const auto* entry = zip.getEntry (i);
        // JUCE takes a name's bytes as UTF-8 unchecked, and its path code loops on
        // anything else: such an archive is refused before a name is used.
        const auto* nameBytes = entry->filename.toRawUTF8 ();
        if (!utf8Text (nameBytes, std::strlen (nameBytes)).has_value ())
            return notAZip;
        if (entry->isSymbolicLink)
            return linkOrSpecial (entry->filename);
        if (!staysInside (entry->filename))
            return climbsOut (entry->filename);
    }

    // Extraction starts only after every entry passed the checks above, so a refused archive
    // writes nothing.
    for (int i = 0; i < zip.getNumEntries (); ++i)
        if (const auto result = zip.uncompressEntry (i, destination, juce::ZipFile::OverwriteFiles::yes,
                juce::ZipFile::FollowSymlinks::no);
            result.failed ())
            return result.getErrorMessage ();
    return {};
}

// What "tar" prints on its standard output, or nothing when it fails.
std::optional<juce::StringArray> tarOutput (const juce::StringArray& arguments)
{
    const auto output = processOutput (arguments, tarTimeoutMs);
    if (!output)
        return std::nullopt;
    // Trimming the end first makes the names and verbose listings split into lines the same way,
    // so their counts can be compared.
    return juce::StringArray::fromLines (output->trimEnd ());
}

// Names and kinds of the members, checked before anything is extracted: only
// files and folders that stay inside the destination.
juce::String checkTarMembers (const juce::File& tar, const juce::File& archive)
{
    const auto names = tarOutput ({ tar.getFullPathName (), "-tzf", archive.getFullPathName () });
    const auto listing = tarOutput ({ tar.getFullPathName (), "-tvzf", archive.getFullPathName () });
    // The two listings are matched line by line, so any difference in their counts refuses the
    // package.
    if (!names || !listing || names->size () != listing->size ())
        return "tar could not read the download.";

    for (int i = 0; i < names->size (); ++i)
    {
        // In a verbose listing the first character gives the member type: "-" for a file and "d"
        // for a folder; anything else refuses the package.
        const auto type = (*listing)[i][0];
        if (type != '-' && type != 'd')
            return linkOrSpecial ((*names)[i]);
        if (!staysInside ((*names)[i]))
            return climbsOut ((*names)[i]);
    }
    return {};
}

juce::String unpackTar (const juce::File& archive, const juce::File& destination)
{
    const auto tar = platform::systemProgram ("tar");
    if (tar == juce::File ())
        return "Could not start tar";

    // tar reads the package under a name of our own, never one that came with it.
    const auto workName = archive.getParentDirectory ().getNonexistentChildFile ("package", ".tar.gz", false);
    if (!archive.moveFileTo (workName))
        return "Could not read " + archive.getFileName ();
    // The guard moves the package back under its own name on every return, whether checking or
    // extraction failed or not.
    const juce::ScopeGuard putBack { [&] { workName.moveFileTo (archive); } };

    if (const auto failure = checkTarMembers (tar, workName); failure.isNotEmpty ())
        return failure;

    juce::StringArray arguments { tar.getFullPathName (), "-xzf", workName.getFullPathName (), "-C",
        destination.getFullPathName () };
#if !JUCE_WINDOWS
    // Outside Windows the extracted files get the current user as owner and default permissions
    // instead of those stored in the package.
    arguments.addArray ({ "--no-same-owner", "--no-same-permissions" });
#endif
    return runProcess (arguments, tarTimeoutMs);
}
} // namespace

//==============================================================================
juce::String verifyChecksum (const juce::File& file, const juce::String& expectedSha256)
{
    // An empty expected value means no check and counts as success; a value of the wrong length or
    // with non-hex characters is refused before any hashing.
    if (expectedSha256.isEmpty ())
        return {};
    if (expectedSha256.length () != 64 || !expectedSha256.containsOnly ("0123456789abcdefABCDEF"))
        return "The server provided an invalid SHA-256 checksum.";
    if (!platform::sha256OfFile (file).equalsIgnoreCase (expectedSha256))
        return "The download checksum did not match. The package was not installed.";
    return {};
}

juce::String unpackArchive (const juce::File& archive, const juce::File& destination)
{
    if (const auto created = destination.createDirectory (); created.failed ())
        return created.getErrorMessage ();

    const auto name = archive.getFileName ().toLowerCase ();
    juce::String failure;
    // The lower-cased name decides the format, so "PACKAGE.TGZ" is read as tar; any other ending
    // is refused before extraction.
    if (name.endsWith (".tar.gz") || name.endsWith (".tgz"))
        failure = unpackTar (archive, destination);
    else if (name.endsWith (".zip"))
        failure = unpackZip (archive, destination);
    else
        return "Unknown kind of download: " + archive.getFileName ();

    // Even a successful extraction is rejected when the unpacked tree holds a link or special
    // file.
    if (failure.isEmpty ())
        if (const auto unsafe = firstUnsafeItem (destination); unsafe.isNotEmpty ())
            failure = linkOrSpecial (unsafe);
    return failure;
}

void collectInstallItems (
    const juce::File& folder, const juce::Array<FolderKind>& kinds, std::vector<InstallItem>& items, int depth)
{
    // Each folder level adds 1 to depth, and recursion stops once depth passes 6.
    if (depth > 6)
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto child = entry.getFile ();
        const auto name = child.getFileName ();
        // Folders and files whose names start with "__MACOSX" or "." are skipped, with their
        // contents.
        if (name.startsWith ("__MACOSX") || name.startsWith ("."))
            continue;

        bool matched = false;
        for (auto kind : kinds)
            if (const auto extension = extensionForKind (kind);
                extension.isNotEmpty () && name.endsWithIgnoreCase (extension))
            {
                items.push_back ({ kind, child.getFullPathName () });
                matched = true;
                break;
            }

        // A matched item, such as a bundle folder, is taken whole and never searched inside; links
        // to folders are not followed.
        if (!matched && entry.isDirectory () && !child.isSymbolicLink ())
            collectInstallItems (child, kinds, items, depth + 1);
    }
}

juce::File findLaunchExecutable (const juce::File& folder, const juce::String& productName)
{
    // An .exe whose normalised name equals the product's wins; otherwise the first .exe met in
    // walk order is returned, or an empty File when there is none.
    const auto wanted = normaliseProductName (productName);
    juce::File first;
    for (const auto& entry :
        juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile ();
        if (file.getFullPathName ().contains ("__MACOSX") || !file.hasFileExtension (".exe"))
            continue;
        if (normaliseProductName (file.getFileNameWithoutExtension ()) == wanted)
            return file;
        if (first == juce::File ())
            first = file;
    }
    return first;
}

bool moveFolderContents (const juce::File& source, const juce::File& target)
{
    for (const auto& child :
        source.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto destination = target.getChildFile (child.getFileName ());
        // A move is tried first; when it fails the child is copied and then deleted, and the first
        // failed copy returns false with earlier children already moved.
        if (child.moveFileTo (destination))
            continue;
        const auto copied
            = child.isDirectory () ? child.copyDirectoryTo (destination) : child.copyFileTo (destination);
        if (!copied)
            return false;
        child.deleteRecursively ();
    }
    return true;
}

void removeEmptiedParent (const juce::File& folder, const InstallPaths& paths)
{
    juce::StringArray protectedFolders (paths.scanFolders);
    for (auto kind : paths.kindsWithFolder ())
        protectedFolders.add (paths.folderFor (kind));
    if (paths.apps.isNotEmpty ())
        protectedFolders.add (paths.apps);

    // Nothing is deleted when the folder is a protected folder or holds one; it must lie inside at
    // least one of them.
    bool insideOne = false;
    for (auto& path : protectedFolders)
    {
        const auto protectedFolder = fileFromPath (path);
        if (protectedFolder == juce::File ())
            continue;
        if (samePath (protectedFolder, folder) || protectedFolder.isAChildOf (folder))
            return;
        insideOne = insideOne || folder.isAChildOf (protectedFolder);
    }
    if (!insideOne || !folder.isDirectory ())
        return;

    // Any entry other than a README file or ".DS_Store" keeps the folder.
    for (const auto& child :
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (const auto name = child.getFileName (); !name.startsWithIgnoreCase ("README") && name != ".DS_Store")
            return;

    // When deleting fails, the deletion is handed to an elevated run of this program.
    if (!folder.deleteRecursively ())
        runSelfElevated ({ "--elevated-delete", folder.getFullPathName () });
}
} // namespace t0rv4
