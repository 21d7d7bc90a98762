/*
 * Replaces the running program with a downloaded one and builds the sentences shown while it
 * happens. performSelfUpdate takes the steps in a fixed order: folder check, fresh work folder,
 * download, SHA-256 check, unpack, search for the new executable, a start check, then swapInPlace.
 * swapInPlace parks the running file under its ".old" name and moves it back when the new one
 * fails. The relaunch helpers build the new command line with "--updated". removeOldExecutable
 * deletes the parked file beside whichever executable is running.
 */
#include "install/SelfUpdate.h"

#include "install/Archive.h"
#include "install/FileOperations.h"
#include "install/Installer.h"
#include "platform/Platform.h"

namespace t0rv4
{
namespace
{
// A program without its execute bit (an archive keeps none, a copy across file
// systems loses it) gets it; false when the program at that path still cannot start.
bool startable (const juce::File& program)
{
    // Already startable: nothing on disk is changed.
    if (platform::canStartProgram (program.getFullPathName ()))
        return true;
    // The mode is changed only after the first check fails, and the program is checked again
    // afterwards.
    return platform::makeExecutable (program) && platform::canStartProgram (program.getFullPathName ());
}
} // namespace

juce::String swapInPlace (
    const juce::File& fresh, const juce::File& executable, const std::function<bool (const juce::File&)>& canStart)
{
    const auto old = oldExecutablePath (executable);
    // A ".old" left by an earlier update is removed first, so the move aside has a free name.
    old.deleteFile ();
    if (!executable.moveFileTo (old))
        return selfUpdateText::cannotMoveAside;

    // canStart runs at the final path, because the move may land on another file system and drop
    // the execute bit.
    if (moveItem (fresh, executable) && canStart (executable))
        return {};

    // Roll back: whatever the move left at the path is removed and the parked program is moved
    // back, so the caller keeps a program at the old path.
    executable.deleteFile ();
    old.moveFileTo (executable);
    return selfUpdateText::cannotPutInPlace;
}

juce::String selfUpdateText::folderNotWritable (const juce::File& folder)
{
    return "Tessaly Quillon may not change the folder it is in (" + folder.getFullPathName ()
        + "). Allow it when Windows asks, or move Tessaly Quillon to another folder.";
}

juce::String selfUpdateStartText (const juce::String& version)
{
    return "Updating Tessaly Quillon to " + version + " ...";
}

juce::String selfUpdateProgressText (const juce::String& version, double fraction)
{
    auto text = selfUpdateStartText (version) + " ";
    // A negative fraction leaves only the trailing blank. For example, 0.456 gives "46 %".
    if (fraction >= 0.0)
        text << juce::roundToInt (fraction * 100.0) << " %";
    return text;
}

juce::String selfUpdateFailedText (const juce::String& version, const juce::String& error)
{
    // With version "2.1" and an empty error, the result ends "could not update itself.".
    return "Tessaly Quillon " + version + " could not update itself" + (error.isNotEmpty () ? ": " + error : ".");
}

juce::File selfUpdatePackageFile (const juce::File& workFolder, const PlatformDownload& download)
{
    // Without a file name from the listing, the last part of the URL is used.
    const auto name = download.fileName.isNotEmpty () ? download.fileName : juce::URL (download.url).getFileName ();
    // An empty File here means the name would lead outside the work folder. performSelfUpdate
    // reports that as no package.
    return safeChildFile (workFolder, juce::File::createLegalFileName (name));
}

bool isUpdatedExecutableName (const juce::String& fileName, const juce::String& runningName)
{
    // These names compare ignoring case, but the bare name without an extension matches only with
    // exact case.
    for (auto& known : { runningName, juce::String ("Tessaly Quillon.exe"),
             juce::String ("Tessaly Music Group Manager.exe"), juce::String ("QMVManager.exe") })
        if (fileName.equalsIgnoreCase (known))
            return true;
    return fileName == "QMVManager";
}

juce::File findUpdatedExecutable (const juce::File& folder, const juce::File& executable)
{
    // The walk is recursive and lists files only, so a folder with a matching name never counts.
    // The first match found wins.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (isUpdatedExecutableName (entry.getFile ().getFileName (), executable.getFileName ()))
            return entry.getFile ();
    return {};
}

juce::File oldExecutablePath (const juce::File& executable)
{
    // For example, "app.exe" gives "app.exe.old" in the same folder.
    return executable.getSiblingFile (executable.getFileName () + ".old");
}

juce::StringArray relaunchArguments (const juce::File& executable, const juce::StringArray& arguments)
{
    // Arguments {"--install", "x", "--updated", "-v"} give {executable, "--updated", "-v"}.
    juce::StringArray command { executable.getFullPathName (), "--updated" };
    for (int i = 0; i < arguments.size (); ++i)
    {
        // "--install" carries a value, so both it and the next argument are dropped.
        if (arguments[i] == "--install")
            ++i;
        else if (arguments[i] != "--updated")
            command.add (arguments[i]);
    }
    return command;
}

bool relaunchUpdated (const juce::File& executable, const juce::StringArray& arguments)
{
    return platform::startDetached (relaunchArguments (executable, arguments));
}

juce::String performSelfUpdate (const PlatformDownload& download, const juce::File& workFolder,
    const juce::File& executable, const ProgressCallback& progress, juce::File& toStart, LocalSource local)
{
    if (download.url.isEmpty ())
        return selfUpdateText::noPackage;

    // Rights are never granted on the program's own folder, and the elevated instance
    // copies no program there: where the user may not change it, the update ends.
    const auto folder = executable.getParentDirectory ();
    if (!canWriteTo (folder))
        return selfUpdateText::folderNotWritable (folder);

    // The work folder is emptied before use, and the guard is held on every return below.
    workFolder.deleteRecursively ();
    workFolder.createDirectory ();
    const WorkFolderGuard guard (workFolder);

    const auto package = selfUpdatePackageFile (workFolder, download);
    if (package == juce::File ())
        return selfUpdateText::noPackage;

    if (auto error = downloadToFile (download.url, package, progress, local); error.isNotEmpty ())
        return error;

    // The program is never replaced unchecked: a missing checksum is refused too.
    if (download.sha256.isEmpty ())
        return selfUpdateText::invalidChecksum;
    if (auto error = verifyChecksum (package, download.sha256); error.isNotEmpty ())
        return error;

    progress (0.85, "Unpacking");
    // The package unpacks into a subfolder of the work folder.
    const auto unpacked = workFolder.getChildFile ("x");
    if (auto error = unpackArchive (package, unpacked); error.isNotEmpty ())
        return selfUpdateText::unpackFailed + error;

    const auto fresh = findUpdatedExecutable (unpacked, executable);
    if (!fresh.existsAsFile ())
        return selfUpdateText::noExecutable;

    progress (0.95, "Replacing");

    // This check runs before the swap, so a package whose program cannot start never displaces the
    // running one.
    if (!startable (fresh))
        return selfUpdateText::cannotPutInPlace;

    auto error = swapInPlace (fresh, executable, startable);
    // toStart is written only on success. After a failure it keeps whatever the caller passed in.
    if (error.isEmpty ())
        toStart = executable;
    return error;
}

void removeOldExecutable ()
{
    // The path is taken from the running executable, not from any argument.
    const auto old = oldExecutablePath (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    if (old.existsAsFile ())
        old.deleteFile ();
}
} // namespace t0rv4
