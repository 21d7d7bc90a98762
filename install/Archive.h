#pragma once

#include "install/InstallPaths.h"

#include <vector>

// The steps of an install that work on files alone: the checksum, unpacking,
// finding the items and the program in what was unpacked, and tidying up.
namespace t0rv4
{
/** One item found in an unpacked download: a bundle, a plug-in file or a theme. */
struct InstallItem
{
    FolderKind kind;
    juce::String path; // full path inside the extraction folder
};

/** Empty when the expected SHA-256 is empty or matches the file; else the
    invalid-checksum or the mismatch sentence. */
juce::String verifyChecksum (const juce::File& file, const juce::String& expectedSha256);

/** Extracts a ZIP (in process) or a ".tgz"/".tar.gz" (through "tar") into the
    destination folder. Entries that would land outside it, links and special files
    are refused. Empty on success, else a sentence. */
juce::String unpackArchive (const juce::File& archive, const juce::File& destination);

/** Appends the items of these kinds found below the folder, at most seven levels
    down when started at depth 0. Names beginning with "__MACOSX" or "." are skipped,
    and a matching folder is not searched inside. */
void collectInstallItems (const juce::File& folder, const juce::Array<FolderKind>& kinds,
    std::vector<InstallItem>& items, int depth);

/** The ".exe" below the folder named like the product, else the first one; an
    empty File when there is none. */
juce::File findLaunchExecutable (const juce::File& folder, const juce::String& productName);

/** Moves every child of the source folder into the target folder, replacing files
    of the same name; false when a child could be neither renamed nor copied. */
bool moveFolderContents (const juce::File& source, const juce::File& target);

/** Deletes a folder inside the install folders that holds nothing but read-me
    files once an old copy was removed from it. */
void removeEmptiedParent (const juce::File& folder, const InstallPaths&);
} // namespace t0rv4
