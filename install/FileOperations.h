#pragma once

#include "install/InstallPaths.h"

#include <juce_core/juce_core.h>

#include <optional>

// File operations for folders that may need administrator rights, and the
// elevated instance's side of them. Every call runs on its caller's thread and
// blocks it while a child process or the elevated instance runs.
namespace t0rv4
{
/** The folder exists and a file can be created in it (probed with ".t0rv4-probe"). */
bool canWriteTo (const juce::File& folder);

/** canWriteTo of the item's parent folder. */
bool parentWritable (const juce::File& item);

/** The install folders this process works in. placeItem, deleteItem and
    deletePathsElevated ask for administrator rights only for items inside them;
    until they are set, only where the elevated instance would act at all. The
    installer sets them whenever its folders change. */
void setCurrentInstallFolders (const InstallPaths&);

/** Asks the elevated instance, at most once per folder and run, to give the user
    modify rights on the folder. Only the maker's own sub-folders qualify (see
    mayGrantAccess). True when the folder is writable afterwards. */
bool grantFolderAccess (const juce::File& folder);

/** Starts the running executable elevated with these arguments and waits for it;
    true only when it ended with exit code 0 within the wait. */
bool runSelfElevated (const juce::StringArray& arguments);

/** Deletes a file or folder, elevated when needed; true when it is gone. */
bool deleteItem (const juce::File& item);

/** Puts the source at the target, replacing an existing target, elevated when
    needed. Empty on success, else a sentence for the user. When the new item is in
    place but the old one, moved aside as ".<name>.replaced", could not be deleted,
    the sentence is the old-copy one; such leftovers go at the next operation there. */
juce::String placeItem (const juce::File& source, const juce::File& target);

/** Deletes the old items an earlier replacement in the folder kept aside
    (".<name>.replaced") because they could not be deleted then. */
void removeOldCopiesAside (const juce::File& folder);

/** Moves by renaming, else by copying and deleting the source. An existing target
    is kept aside until the new one is in place, and put back on failure. */
bool moveItem (const juce::File& source, const juce::File& target);

/** Deletes all paths with one elevated run; empty on success, else a sentence. */
juce::String deletePathsElevated (const juce::StringArray& paths);

/** Runs a child process (program first), collecting its output, and stops it at
    the time-out. Empty on success, else a sentence for the user. */
juce::String runProcess (const juce::StringArray& arguments, int timeoutMs);

/** What a child process prints on its standard output; nothing when it cannot
    start, fails or runs past the time-out (it is stopped then). */
std::optional<juce::String> processOutput (const juce::StringArray& arguments, int timeoutMs);

/** The elevated instance's one operation: empty on success, else a result word
    ("in use", "copy", "icacls <code>", "delete", "unknown", "refused"). The instance
    ends with exit code 0 when this is empty, 1 otherwise.
    It trusts no argument: every path must be a plain absolute path with no link
    along it and lie inside the places it computes itself from the requesting user's
    special folders (elevationRoots), or inside a folder named "Tessaly Music Group".
    A copy takes a source without links to a plug-in item (by its extension) or to
    an item in the applications folder; a grant is for a single user account on a
    folder that mayGrantAccess allows. A refusal changes nothing. */
juce::String handleElevatedCommand (const juce::StringArray& arguments);

/** The exit code of the elevated instance for a result of handleElevatedCommand. */
int elevatedExitCode (const juce::String& result);

//==============================================================================
/** A path of the elevated deletion as a PowerShell literal in single quotes. */
juce::String powerShellLiteral (const juce::String& path);

/** The PowerShell script that deletes all the paths in one go. */
juce::String powerShellDeletionScript (const juce::StringArray& paths);

/** Base64 of the script's UTF-16LE bytes, as -EncodedCommand expects it. */
juce::String encodePowerShellCommand (const juce::String& script);

/** The unelevated PowerShell command (the program by its full path first) that runs
    the deletion script elevated with the same program, waits for it and ends with
    its exit code. */
juce::StringArray powerShellDeletionCommand (const juce::StringArray& paths, const juce::File& powerShell);

/** The account the elevated grant names: "USERDOMAIN\\user", or the bare user name. */
juce::String grantAccount (const juce::String& domain, const juce::String& user);

/** The places an elevated operation may act in, for a user's special folders: the
    default folder of each kind and the legacy folders. */
juce::Array<juce::File> elevationRoots (const SystemFolders&);

/** Whether rights may be asked for on this folder: a folder named exactly
    "Tessaly Music Group" that is one of the roots or lies directly in one, and
    never a folder that holds the program itself. */
bool mayGrantAccess (const juce::File& folder, const juce::Array<juce::File>& roots, const juce::File& programFolder);

/** A path an elevated operation accepts before its links are looked at: absolute,
    with no "." or ".." component, no component ending in a dot or blank, no
    control character, and on Windows only the "X:\" form (no device, "\\?\",
    share or stream forms, none of " < > | ? *). */
bool isPlainAbsolutePath (const juce::String& path);

//==============================================================================
/** The child of folder named by a name that came from outside (a product id, a
    product name, a download's file name). An empty File when the name could
    lead anywhere else: empty, only dots and blanks, a leading "~", a path
    separator or drive colon, a device name such as "CON" or "NUL", a control
    character or one of " < > | ? *, a trailing dot or blank, or "~" followed by a
    digit (a Windows short name). */
juce::File safeChildFile (const juce::File& folder, const juce::String& name);

/** The file of an absolute path; an empty File for an empty or relative path
    (including one that begins with "~"). */
juce::File fileFromPath (const juce::String& path);

/** Two paths name the same file (ignoring case where the system does). */
bool samePath (const juce::File& a, const juce::File& b);
} // namespace t0rv4
