#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// The DAW's project files (".zdp") in the projects and storage folders and in the
// account's web storage: which files are projects, and the names they get.
namespace t0rv4
{
namespace projectText
{
inline const juce::String fileTitle ("PROJECT FILE");
inline const juce::String storageTitle ("PROJECT STORAGE");
inline const juce::String savedTitle ("PROJECT SAVED");
inline const juce::String savedEverywhereTitle ("PROJECT SAVED EVERYWHERE");
inline const juce::String webUnavailableTitle ("WEBSITE STORAGE UNAVAILABLE");

inline const juce::String notValid ("Choose a valid Tessaly Studio .zdp project no larger than 100 MB.");
inline const juce::String notProject ("This file is not a Tessaly Studio project.");
inline const juce::String notSaved ("Could not save this project to both Tessaly Studio folders.");
inline const juce::String savedLocally ("Saved to Tessaly Studio Projects and Tessaly Studio Storage. Sign in to "
                                        "sync a copy to your private website account.");
inline const juce::String savedEverywhere (
    "Saved to Tessaly Studio Projects, Tessaly Studio Storage, and your private website account.");
inline const juce::String savedForLater ("The two local copies are saved and ready to sync later.");
inline const juce::String storageEmpty ("Your private website storage has no .zdp projects yet.");
inline const juce::String presentSuffix (" project files are present in both local folders.");
inline const juce::String syncedSuffix (" private project files synced to both local folders.");

inline const juce::String addItem ("ADD AN .ZDP PROJECT");
inline const juce::String syncItem ("SYNC FROM WEBSITE ACCOUNT");
inline const juce::String openProjectsItem ("OPEN TESSALY STUDIO PROJECTS");
inline const juce::String openStorageItem ("OPEN TESSALY STUDIO STORAGE");
inline const juce::String chooserTitle ("Add a Tessaly Studio project");
} // namespace projectText

inline constexpr juce::int64 smallestProjectFile = 22;
inline constexpr juce::int64 largestProjectFile = 104857600;

enum class ProjectFileCheck
{
    accepted,
    notValid, // no file, not ".zdp", or its size out of range
    notProject // unreadable, or the header is not a project's
};

/** Whether the first bytes are a project's header: "FLhd", the little-endian 6,
    and "FLdt" at byte 14. Needs at least 22 bytes. */
bool hasProjectHeader (const juce::MemoryBlock& firstBytes);

/** The checks an added file must pass, in their order. */
ProjectFileCheck checkProjectFile (const juce::File&);

/** Whether the name ends with ".zdp", ignoring case. */
bool hasProjectExtension (const juce::String& fileName);

/** Where an added project goes in the projects folder: its name with a lower-case
    ".zdp", numbered until the name is free in the projects and the storage folder
    both, so that no file there is overwritten. */
juce::File freeProjectTarget (
    const juce::File& projectsFolder, const juce::File& storageFolder, const juce::String& chosenFileName);

/** A web-storage id: exactly 16 characters of "0123456789abcdef". */
bool isStorageId (const juce::String&);

/** A web-storage checksum: exactly 64 characters of "0123456789abcdef". */
bool isStorageChecksum (const juce::String&);

/** The local name of a web-storage file: its name made legal, at most 90 characters
    of its stem, then " [" + id + "].zdp". A missing name is "Tessaly Studio Project". */
juce::String storageLocalName (const juce::var& name, const juce::String& id);

/** The hidden name under which a web-storage file is downloaded beside its final
    name; it takes the final name only once its checksum matched. */
juce::File storageDownloadFile (const juce::File& storageFile);

/** A name in the folder for a file that may not overwrite one already there: the
    name itself when free, else the name numbered. */
juce::File freeSibling (const juce::File& wanted);

/** Whether two files hold the same bytes. */
bool sameContent (const juce::File& a, const juce::File& b);

/** What one storage sync shares between its list step and all of its download
    answers: the entries still being handled, and those now in both folders. */
struct SyncCounters
{
    std::atomic<int> remaining { 0 };
    std::atomic<int> present { 0 };
};

/** One web-storage file on its way: its final place in the storage folder, its
    local name, the checksum it must have, and its sync's counters. */
struct StorageDownload
{
    juce::File storageFile;
    juce::String localName;
    juce::String sha256;
    std::shared_ptr<SyncCounters> counters;
};
} // namespace t0rv4
