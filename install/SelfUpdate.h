#pragma once

#include "catalog/Catalog.h"
#include "web/Transfers.h"

#include <functional>

// The program replacing its own executable: the package's download and checks,
// the swap with the ".old" file, the relaunch, and the banner's sentences.
namespace t0rv4
{
namespace selfUpdateText
{
inline const juce::String noPackage ("There is no Tessaly Quillon update for this system.");
inline const juce::String invalidChecksum ("The server provided an invalid SHA-256 checksum.");
inline const juce::String unpackFailed ("Could not unpack Tessaly Quillon: ");
inline const juce::String noExecutable ("The download does not contain Tessaly Quillon for this system.");
inline const juce::String cannotMoveAside ("Could not move the running Tessaly Quillon aside.");
inline const juce::String cannotPutInPlace ("Could not put the Tessaly Quillon update in place.");

/** The sentence for a program folder the user may not change. */
juce::String folderNotWritable (const juce::File& folder);
} // namespace selfUpdateText

/** "Updating Tessaly Quillon to <version> ..." while the update starts. */
juce::String selfUpdateStartText (const juce::String& version);

/** The banner during an update: the start text, a blank and the percentage, or
    nothing after the blank for a step of unknown length (a negative fraction). */
juce::String selfUpdateProgressText (const juce::String& version, double fraction);

/** "Tessaly Quillon <version> could not update itself", then ": " and the error,
    or "." when there is none. */
juce::String selfUpdateFailedText (const juce::String& version, const juce::String& error);

/** Where the package is downloaded in the work folder: the download's file name,
    else the last part of its address without query and fragment, made a legal
    file name. An empty File when the name could lead outside the work folder. */
juce::File selfUpdatePackageFile (const juce::File& workFolder, const PlatformDownload&);

/** Whether a file of the package counts as the new executable of the running one. */
bool isUpdatedExecutableName (const juce::String& fileName, const juce::String& runningName);

/** The first file below the folder, in a depth-first walk, that counts as the new
    executable; an empty File when there is none. */
juce::File findUpdatedExecutable (const juce::File& folder, const juce::File& executable);

/** The running executable's file name with ".old" appended, beside it. */
juce::File oldExecutablePath (const juce::File& executable);

/** The command line of the updated program: the executable, "--updated", then the
    start arguments without any "--updated" and without "--install" and its value. */
juce::StringArray relaunchArguments (const juce::File& executable, const juce::StringArray& arguments);

/** Starts the updated executable without waiting for it; true when it started. */
bool relaunchUpdated (const juce::File& executable, const juce::StringArray& arguments);

/** Downloads the package into the work folder, checks its SHA-256 (a missing one is
    refused), unpacks it and puts the new executable in place of the running one,
    which is kept as its ".old" file. A program folder the user may not change is
    never opened up: there the update fails before anything is downloaded. The work
    folder is gone afterwards. Empty when the new executable
    is in place (and then toStart names it), else a sentence for the user. */
juce::String performSelfUpdate (const PlatformDownload&, const juce::File& workFolder, const juce::File& executable,
    const ProgressCallback&, juce::File& toStart, LocalSource local = LocalSource::refused);

/** The swap in a folder the user may change: the running executable moves aside to
    its ".old" name (replacing one left there) and the new one takes its place. When
    the new one cannot be put there, or canStart finds it cannot start there, the old
    one comes back. Empty on success, else a sentence for the user. */
juce::String swapInPlace (
    const juce::File& fresh, const juce::File& executable, const std::function<bool (const juce::File&)>& canStart);

/** Deletes the ".old" file a previous update left beside the running executable;
    a failure is ignored. */
void removeOldExecutable ();
} // namespace t0rv4
