/*
 * Places, replaces and deletes installed items, and gets administrator rights when a folder is not
 * writable by starting this program again elevated. The unelevated side first acts directly, then
 * asks once per folder for write rights through an "--elevated-grant" run, and only then falls
 * back to an elevated copy or delete. handleElevatedCommand is the entry point of that elevated
 * run; it derives the allowed places from the requesting user's special folders, never from its
 * arguments. A replaced item is kept aside as ".<name>.replaced" until the new one is in place,
 * and such leftovers are cleared before the next change in the same folder. Until
 * setCurrentInstallFolders is called, the wider elevation roots decide where rights may be asked
 * for.
 */
#include "install/FileOperations.h"

#include "platform/Platform.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace t0rv4
{
namespace
{
// Waits in milliseconds: five minutes for an elevated run of this program and two for the grant
// command that the elevated side starts.
constexpr int elevatedWaitMs = 300000;
constexpr int grantWaitMs = 120000;
constexpr int stillActiveCode = 259; // what a grant still running after the wait reports
// The one folder name that mayGrantAccess and insideAllowedRoot accept anywhere as the maker's own
// folder.
const juce::String makerFolderName ("Tessaly Music Group");

namespace sentences
{
juce::String couldNotPut (const juce::File& target)
{
    return "Could not put " + target.getFileName () + " into " + target.getParentDirectory ().getFullPathName () + ".";
}

juce::String oldInUse (const juce::File& target)
{
    return "The old " + target.getFileName ()
        + " could not be replaced. Is a DAW open that uses it? Close it and try again.";
}

// Appended to couldNotPut, which is why it begins with a blank.
const juce::String rightsRefused (
    " Windows did not give Tessaly Quillon the rights to write there (the question answered"
    " with No?). Try again, or choose another folder under FOLDERS.");
const juce::String elevatedDeletionFailed ("the elevated deletion failed");

juce::String oldCopyLeft (const juce::File& folder)
{
    return "Installed, but an old copy is still in " + folder.getFullPathName ()
        + " (the permission not given?) - your DAW sees it twice. Press REINSTALL and allow it, or delete it there.";
}

juce::String couldNotStart (const juce::String& program)
{
    return "Could not start " + program;
}
juce::String tookTooLong (const juce::String& program)
{
    return program + " took too long";
}
} // namespace sentences

bool hasControlCharacter (const juce::String& text)
{
    // Codes below 0x20 and DEL (0x7f) count, so a name or a path holding any of them is refused by
    // safeChildFile and isPlainAbsolutePath.
    for (auto p = text.getCharPointer (); !p.isEmpty (); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

// Windows opens a device for these base names, with any extension.
bool namesDevice (const juce::String& name)
{
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$" };
    // The base is the part before the first dot with trailing blanks removed, in upper case:
    // "nul.txt" and "Con .log" both give a device name.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd ().toUpperCase ();
    if (devices.contains (base))
        return true;
    // "com1.zip" gives base "COM1", length 4 and last character '1', so it is refused; "COM10" has
    // length 5 and passes.
    if ((base.startsWith ("COM") || base.startsWith ("LPT")) && base.length () == 4)
    {
        const auto digit = base.getLastCharacter ();
        return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3; // also ¹ ² ³
    }
    return false;
}

// "~" and a digit: how Windows writes a short (8.3) name.
bool hasShortNameMark (const juce::String& name)
{
    // Each '~' is checked in turn: "Setup~1" is refused, while "a~b" is not.
    for (int at = name.indexOfChar ('~'); at >= 0; at = name.indexOfChar (at + 1, '~'))
        if (juce::CharacterFunctions::isDigit (name[at + 1]))
            return true;
    return false;
}

//==============================================================================
// Asked-folders list: folders for which rights were requested in this run.
juce::CriticalSection askedLock;
// This list grows for the whole run, so a refused request for a folder is never shown again.
juce::Array<juce::File> askedFolders;

bool markAsked (const juce::File& folder)
{
    // The lock is needed because placements and deletions may run on several threads at once.
    const juce::ScopedLock sl (askedLock);
    for (auto& asked : askedFolders)
        if (samePath (asked, folder))
            return false;
    // Only the first request for a folder returns true; grantFolderAccess relies on this to end
    // placeItem's retry loop.
    askedFolders.add (folder);
    return true;
}

juce::File programFolder ()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory ();
}

bool existsOrIsLink (const juce::File& item)
{
    // A dangling link does not exist as a file, yet it still occupies the name, so both checks are
    // made.
    return item.exists () || item.isSymbolicLink ();
}

//==============================================================================
// The install folders of this process, for the unelevated side's own check. Made on
// first use, so they go before the framework's leak counters at exit.
juce::CriticalSection currentFoldersLock;

std::optional<InstallPaths>& currentFolders ()
{
    // This function-local static is created on the first call and is read and written only under
    // currentFoldersLock.
    static std::optional<InstallPaths> folders;
    return folders;
}

SystemFolders requestingUserFolders ()
{
    using platform::Folder;
    // Every special folder is taken for the user who asked for the elevation, so the elevated side
    // resolves that user's places.
    return { platform::requestingUserFolder (Folder::userProfile),
        platform::requestingUserFolder (Folder::programFiles), platform::requestingUserFolder (Folder::documents),
        platform::requestingUserFolder (Folder::localAppData) };
}

bool isStrictlyInside (const juce::File& item, const juce::Array<juce::File>& folders)
{
    // Empty folders are skipped so that they never match, and the folder itself does not count as
    // inside.
    for (auto& folder : folders)
        if (folder != juce::File () && item.isAChildOf (folder))
            return true;
    return false;
}

//==============================================================================
// The elevated side decides from what it finds itself: the places below come
// from the requesting user's special folders, never from the command line.
struct ElevationScope
{
    // The default folder of each kind together with the legacy folders; these are the only bases
    // an elevated action accepts.
    juce::Array<juce::File> roots;
    // The default applications folder, in which the elevated copy also places items that are not
    // plug-ins.
    juce::File apps;
};

ElevationScope requestingUserScope ()
{
    const auto system = requestingUserFolders ();
    // The defaults for the requesting user's profile are used, not the folders chosen in the
    // settings.
    return { elevationRoots (system), fileFromPath (defaultInstallPaths (system.profile, system).apps) };
}

bool noLinkAlongPath (const juce::File& item)
{
    // The walk stops at the filesystem root, where getParentDirectory returns the same file; every
    // component, the item included, is checked.
    for (auto f = item; f.getParentDirectory () != f; f = f.getParentDirectory ())
        if (platform::isLink (f))
            return false;
    return true;
}

// The file of an argument, or nothing when the text is no plain absolute path or
// some component of it, the item included, is a link.
std::optional<juce::File> checkedPath (const juce::String& text)
{
    if (!isPlainAbsolutePath (text))
        return std::nullopt;
    const juce::File item (text);
    if (!noLinkAlongPath (item))
        return std::nullopt;
    return item;
}

// Inside one of the roots, or inside a folder of the maker's name (none of the
// components is a link, checkedPath made sure).
bool insideAllowedRoot (const juce::File& item, const ElevationScope& scope)
{
    // The walk starts at the parent, so the item itself is never a root: with the root C:\VST,
    // C:\VST\A.vst3 qualifies but C:\VST does not, and any item below a folder of the maker's name
    // also qualifies.
    for (auto f = item.getParentDirectory (); f.getParentDirectory () != f; f = f.getParentDirectory ())
        if (f.getFileName () == makerFolderName || scope.roots.contains (f))
            return true;
    return false;
}

// Rights are asked for only for items in the folders this process installs into;
// until those are known, where the elevated side would act at all.
bool insideCurrentInstallFolders (const juce::File& item)
{
    std::optional<InstallPaths> paths;
    {
        const juce::ScopedLock sl (currentFoldersLock);
        // The value is copied out under the lock so that the checks below run without holding it.
        paths = currentFolders ();
    }
    if (!paths)
        return insideAllowedRoot (item, requestingUserScope ());

    juce::Array<juce::File> folders;
    // An empty setting gives an empty File, and isStrictlyInside skips it.
    for (const auto* path :
        { &paths->vst3, &paths->au, &paths->lv2, &paths->clap, &paths->studio, &paths->apps, &paths->extraVst3 })
        folders.add (fileFromPath (*path));
    for (const auto* list : { &paths->scanFolders, &paths->legacyFolders })
        for (auto& path : *list)
            folders.add (fileFromPath (path));
    return isStrictlyInside (item, folders);
}

bool hasPluginExtension (const juce::File& item)
{
    for (auto kind : { FolderKind::VST3, FolderKind::AU, FolderKind::LV2, FolderKind::CLAP, FolderKind::STUDIO })
        if (item.getFileName ().endsWithIgnoreCase (extensionForKind (kind)))
            return true;
    return false;
}

// What the elevated copy puts in place: a plug-in item where the elevated side may
// act, or an item in the applications folder.
bool mayCopyElevated (const juce::File& target, const ElevationScope& scope)
{
    // A plug-in must have its extension and lie in an allowed root, while anything strictly inside
    // the applications folder may be copied.
    return (hasPluginExtension (target) && insideAllowedRoot (target, scope))
        || (scope.apps != juce::File () && target.isAChildOf (scope.apps));
}

bool containsLink (const juce::File& item)
{
    // A link is reported rather than entered, and children are listed without following links, so
    // a link cycle cannot make this loop.
    if (platform::isLink (item))
        return true;
    if (item.isDirectory ())
        for (const auto& child :
            item.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (containsLink (child))
                return true;
    return false;
}

bool copyItem (const juce::File& source, const juce::File& target)
{
    return source.isDirectory () ? source.copyDirectoryTo (target) : source.copyFileTo (target);
}

//==============================================================================
enum class Replaced
{
    // The new item is in place and the old one is gone.
    done,
    // The new item is in place, but the old one moved aside could not be deleted.
    doneOldCopyLeft,
    // The existing item could not be moved aside, so nothing was changed.
    oldInUse,
    // The new item could not be put in place; what it left was removed and the old item was moved
    // back.
    failed
};

// ".<name>.replaced", possibly with a number after it: an old item kept aside.
bool isOldCopyAside (const juce::String& name)
{
    const auto at = name.lastIndexOf (".replaced");
    // ".Foo.vst3.replaced2" passes: it starts with '.', ".replaced" is found at 9 > 1, and the
    // tail "2" is all digits; an empty tail passes too.
    return name.startsWithChar ('.') && at > 1 && name.substring (at + 9).containsOnly ("0123456789");
}

juce::Array<juce::File> oldCopiesAside (const juce::File& folder)
{
    juce::Array<juce::File> found;
    if (folder.isDirectory ())
        for (const auto& child :
            folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
            if (isOldCopyAside (child.getFileName ()))
                found.add (child);
    return found;
}
} // namespace

void removeOldCopiesAside (const juce::File& folder)
{
    // A deletion that fails is left in place and is tried again before the next replacement in
    // this folder.
    for (auto& old : oldCopiesAside (folder))
        platform::deleteWithoutLinks (old);
}

namespace
{
// Replaces whatever is at target by what putNew puts there. An existing item is
// moved aside first and deleted only once the new one is in place; when putting
// the new one fails, what it left is removed and the old item put back. Old items
// an earlier replacement could not delete go first.
template <typename PutNew> Replaced replaceItem (const juce::File& target, PutNew&& putNew)
{
    removeOldCopiesAside (target.getParentDirectory ());

    juce::File aside;
    if (existsOrIsLink (target))
    {
        // getNonexistentChildFile appends a number when the name is taken, and isOldCopyAside
        // accepts that number.
        aside = target.getParentDirectory ().getNonexistentChildFile (
            "." + target.getFileName () + ".replaced", {}, false);
        // A locked item cannot be moved; since nothing has changed yet, the caller can report the
        // item as in use.
        if (!target.moveFileTo (aside))
            return Replaced::oldInUse;
    }

    target.getParentDirectory ().createDirectory ();
    if (!putNew ())
    {
        // The partial new item is removed first, so the old one is moved back to a free name.
        if (existsOrIsLink (target))
            platform::deleteWithoutLinks (target);
        if (aside != juce::File ())
            aside.moveFileTo (target);
        return Replaced::failed;
    }

    if (aside != juce::File ())
    {
        platform::deleteWithoutLinks (aside);
        // When this deletion fails, the new item still stays, and the copy left aside is removed
        // by the next replacement in this folder.
        if (existsOrIsLink (aside))
            return Replaced::doneOldCopyLeft;
    }
    return Replaced::done;
}

Replaced moveReplacing (const juce::File& source, const juce::File& target)
{
    if (samePath (source, target))
        return existsOrIsLink (source) ? Replaced::done : Replaced::failed;
    if (!existsOrIsLink (source))
        return Replaced::failed;

    return replaceItem (target,
        [&]
        {
            // A plain rename is tried first; when it fails, a copy is put in place instead.
            if (source.moveFileTo (target))
                return true;
            if (!copyItem (source, target))
                return false;
            source.deleteRecursively (); // the copy is in place; a source that stays is harmless
            return true;
        });
}

//==============================================================================
struct ChildRun
{
    // Stays false when the program is refused before starting or fails to start.
    bool started = false;
    bool timedOut = false;
    // Meaningful only when the child started and did not time out.
    int exitCode = 0;
    juce::String output;
};

// A child with its output pipe. The reading thread shares ownership, so a child
// that keeps its output open past the time-out can be left behind safely.
struct RunningChild
{
    juce::ChildProcess process;
    std::mutex outputLock;
    // Filled by the reader thread and guarded by outputLock.
    juce::MemoryOutputStream output;
    // Set by the reader thread once the pipe gives no more data.
    std::atomic<bool> outputClosed { false };
};

ChildRun runChild (const juce::StringArray& arguments, int timeoutMs, bool stopAtTimeout,
    int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
{
    ChildRun run;
    // A program that platform::canStartProgram rejects is never started.
    if (arguments.isEmpty () || !platform::canStartProgram (arguments[0]))
        return run;

    // The state is shared with the detached reader, so it lives until both this call and the
    // reader are done with it.
    auto child = std::make_shared<RunningChild> ();
    const auto startedAt = juce::Time::getMillisecondCounterHiRes ();
    if (!child->process.start (arguments, streams))
        return run;
    run.started = true;

    std::thread (
        [child]
        {
            char buffer[4096];
            for (;;)
            {
                // A count of zero or less means the pipe has closed, and the reader ends.
                const auto count = child->process.readProcessOutput (buffer, (int)sizeof (buffer));
                if (count <= 0)
                    break;
                const std::lock_guard<std::mutex> guard (child->outputLock);
                child->output.write (buffer, (size_t)count);
            }
            child->outputClosed = true;
        })
        .detach ();

    // Once the child is known to have ended it is not asked again: a second
    // question would lose its exit code.
    bool running = true;
    // Polls every 2 ms until the child has ended and its output has been read to the end, or until
    // the time-out passes.
    for (;;)
    {
        if (running)
            running = child->process.isRunning ();
        if (!running && child->outputClosed)
            break;
        if (juce::Time::getMillisecondCounterHiRes () - startedAt >= (double)timeoutMs)
        {
            run.timedOut = true;
            // Only a child that is still running is killed, and only when asked to; the grant
            // passes false, so a slow grant goes on running and reports a time-out.
            if (running && stopAtTimeout)
            {
                child->process.kill ();
                child->process.waitForProcessToFinish (1000);
            }
            return run;
        }
        juce::Thread::sleep (2);
    }

    run.exitCode = (int)child->process.getExitCode ();
    const std::lock_guard<std::mutex> guard (child->outputLock);
    // The reader has already finished, but the lock still orders this read after its last write.
    run.output = child->output.toString ();
    return run;
}

//==============================================================================
const juce::String refused ("refused");

// Runs in the elevated process: both paths must be plain, absolute and free of links, the target
// must be a place the elevated copy may fill, and the source tree may hold no link, or the answer
// is "refused". An empty answer means the item was placed, even when an old copy was left aside.
juce::String elevatedCopy (const juce::String& sourceText, const juce::String& targetText)
{
    const auto source = checkedPath (sourceText);
    const auto target = checkedPath (targetText);
    if (!source || !target)
        return refused;

    if (!mayCopyElevated (*target, requestingUserScope ()) || containsLink (*source))
        return refused;
    // A missing source, or a copy onto itself, does nothing and reports "copy".
    if (!existsOrIsLink (*source) || samePath (*source, *target))
        return "copy";

    // The copy runs through replaceItem, so a failed copy puts the old item back.
    switch (replaceItem (*target, [&] { return platform::copyWithoutLinks (*source, *target); }))
    {
    case Replaced::done:
    case Replaced::doneOldCopyLeft:
        return {};
    case Replaced::oldInUse:
        return "in use";
    case Replaced::failed:
        break;
    }
    return "copy";
}

juce::String elevatedGrant (const juce::String& folderText, const juce::String& asked)
{
    const auto folder = checkedPath (folderText);
    const auto account = platform::grantableAccount (asked);
    // The folder must pass mayGrantAccess against the requesting user's roots, which keeps the
    // program's own folder and its ancestors out.
    if (!folder || account.isEmpty () || !mayGrantAccess (*folder, requestingUserScope ().roots, programFolder ()))
        return refused;

    const auto command = platform::grantCommand (*folder, account);
    // The failure word is the command's program name without its extension, or "grant" when the
    // command names none; an exit code follows it, and a run still going after grantWaitMs reports
    // stillActiveCode.
    const auto word
        = command[0].isEmpty () ? juce::String ("grant") : juce::File (command[0]).getFileNameWithoutExtension ();
    // The folder is created first so that there is something to grant the rights on.
    folder->createDirectory ();
    const auto run = runChild (command, grantWaitMs, false);
    if (!run.started)
        return word;
    if (run.timedOut)
        return word + " " + juce::String (stillActiveCode);
    if (run.exitCode != 0)
        return word + " " + juce::String (run.exitCode);
    return {};
}

// Every "--elevated-delete" names the one path after it. Each must be an item
// inside an allowed place, or nothing is deleted.
juce::String elevatedDelete (const juce::StringArray& arguments, int first)
{
    const auto scope = requestingUserScope ();
    juce::Array<juce::File> items;
    // The loop jumps from each flag to the next one; a flag at the end reads arguments[i + 1] as
    // an empty string, which checkedPath refuses.
    for (int i = first; i >= 0; i = arguments.indexOf ("--elevated-delete", false, i + 1))
    {
        const auto item = checkedPath (arguments[i + 1]);
        // Every path is checked before anything is deleted, so one bad path deletes nothing.
        if (!item || !insideAllowedRoot (*item, scope))
            return refused;
        items.add (*item);
    }

    bool allGone = true;
    for (auto& item : items)
    {
        removeOldCopiesAside (item.getParentDirectory ());
        if (existsOrIsLink (item))
            allGone = platform::deleteWithoutLinks (item) && allGone;
    }
    return allGone ? juce::String () : juce::String ("delete");
}
} // namespace

//==============================================================================
juce::File fileFromPath (const juce::String& path)
{
    // Empty, "~"-prefixed and relative paths give an empty File, which callers treat as no folder.
    if (path.isEmpty () || path.startsWithChar ('~') || !juce::File::isAbsolutePath (path))
        return {};
    return juce::File (path);
}

bool samePath (const juce::File& a, const juce::File& b)
{
    return a == b;
}

juce::File safeChildFile (const juce::File& folder, const juce::String& name)
{
    // Windows drops a trailing dot or blank, and "~1" names another item by its short name.
    if (folder == juce::File () || name.isEmpty () || name.startsWithChar ('~') || name.containsAnyOf ("/\\:\"<>|?*")
        || hasControlCharacter (name) || name.endsWithChar ('.') || name.endsWithChar (' ') || hasShortNameMark (name))
        return {};
    if (namesDevice (name))
        return {};

    // A name that resolves elsewhere, such as "..", is refused because the child's parent is then
    // not the folder.
    const auto child = folder.getChildFile (name);
    if (child.getParentDirectory () != folder)
        return {};
    return child;
}

bool canWriteTo (const juce::File& folder)
{
    if (folder == juce::File () || !folder.isDirectory ())
        return false;

    // A real file is created and deleted to test the rights; getNonexistentChildFile keeps an
    // existing item of that name untouched.
    const auto probe = folder.getNonexistentChildFile (".t0rv4-probe", {}, true);
    if (!probe.create ().wasOk ())
        return false;
    probe.deleteFile ();
    return true;
}

bool parentWritable (const juce::File& item)
{
    return canWriteTo (item.getParentDirectory ());
}

juce::String grantAccount (const juce::String& domain, const juce::String& user)
{
    // With domain "OFFICE" and user "name" this gives "OFFICE\name"; with no domain it gives just
    // "name".
    return domain.isNotEmpty () ? domain + "\\" + user : user;
}

juce::Array<juce::File> elevationRoots (const SystemFolders& system)
{
    const auto paths = defaultInstallPaths (system.profile, system);
    juce::Array<juce::File> roots;
    for (auto kind : paths.kindsWithFolderAndApps ())
        roots.addIfNotAlreadyThere (fileFromPath (paths.folderFor (kind)));
    for (auto& legacy : paths.legacyFolders)
        roots.addIfNotAlreadyThere (fileFromPath (legacy));
    // Kinds whose folder setting is empty would add an empty File, which is removed here.
    roots.removeAllInstancesOf (juce::File ());
    return roots;
}

bool mayGrantAccess (
    const juce::File& folder, const juce::Array<juce::File>& roots, const juce::File& programFolderToSpare)
{
    // Only a folder of the maker's name may be granted, and only when it is a root itself or lies
    // directly inside one.
    if (folder == juce::File () || folder.getFileName () != makerFolderName)
        return false;
    // The program's own folder, or any folder that contains it, is never granted.
    if (programFolderToSpare != juce::File ()
        && (samePath (folder, programFolderToSpare) || programFolderToSpare.isAChildOf (folder)))
        return false;
    return roots.contains (folder) || roots.contains (folder.getParentDirectory ());
}

bool isPlainAbsolutePath (const juce::String& path)
{
    if (hasControlCharacter (path))
        return false;

    juce::String rest;
    if (juce::File::getSeparatorChar () == '\\')
    {
        // "X:\" only: no "\\?\", "\\.\" or share forms, and no stream after a second colon.
        if (path.length () < 4 || !juce::CharacterFunctions::isLetter (path[0]) || path[1] != ':'
            || (path[2] != '\\' && path[2] != '/'))
            return false;
        rest = path.substring (3);
        if (rest.containsAnyOf (":\"<>|?*"))
            return false;
        for (auto& component : juce::StringArray::fromTokens (rest, "\\/", {}))
            if (namesDevice (component))
                return false;
    }
    else
    {
        if (path.length () < 2 || !path.startsWithChar ('/'))
            return false;
        rest = path.substring (1);
    }

    juce::StringArray components;
    components.addTokens (rest, juce::File::getSeparatorChar () == '\\' ? "\\/" : "/", {});
    // Components such as "." and ".." end with a dot, so no accepted path can climb out of what it
    // names.
    for (auto& component : components)
        if (component.isEmpty () || component.endsWithChar ('.') || component.endsWithChar (' '))
            return false;
    return true;
}

void setCurrentInstallFolders (const InstallPaths& folders)
{
    const juce::ScopedLock sl (currentFoldersLock);
    // The paths are stored as a copy, under the same lock that insideCurrentInstallFolders reads
    // them with.
    currentFolders () = folders;
}

bool grantFolderAccess (const juce::File& folder)
{
    // A folder that may not be granted, or one that was already asked about, returns false without
    // showing any prompt.
    if (!mayGrantAccess (folder, elevationRoots (requestingUserFolders ()), programFolder ()) || !markAsked (folder))
        return false;

    const auto account
        = grantAccount (juce::SystemStats::getEnvironmentVariable ("USERDOMAIN", {}), platform::userName ());
    // Success needs both an elevated run that reports success and a real write into the folder
    // afterwards.
    return runSelfElevated ({ "--elevated-grant", folder.getFullPathName (), account }) && canWriteTo (folder);
}

bool runSelfElevated (const juce::StringArray& arguments)
{
    return platform::runSelfElevated (arguments, elevatedWaitMs);
}

bool deleteItem (const juce::File& item)
{
    // An empty File or a missing item counts as already deleted.
    if (item == juce::File () || !existsOrIsLink (item))
        return true;

    const bool mayAsk = insideCurrentInstallFolders (item);
    // The item is deleted directly when its parent is writable, or once the rights on the parent
    // have been granted.
    if (parentWritable (item) || (mayAsk && grantFolderAccess (item.getParentDirectory ())))
    {
        removeOldCopiesAside (item.getParentDirectory ());
        return item.deleteRecursively ();
    }

    // Otherwise the elevated delete is used, but only for items in the current install folders and
    // in an allowed root, and it is judged by whether the item is really gone.
    return mayAsk && insideAllowedRoot (item, requestingUserScope ())
        && runSelfElevated ({ "--elevated-delete", item.getFullPathName () }) && !existsOrIsLink (item);
}

juce::String placeItem (const juce::File& source, const juce::File& target)
{
    const auto parent = target.getParentDirectory ();
    const bool mayAsk = insideCurrentInstallFolders (target);
    for (;;)
    {
        // This runs on each pass because a folder that could not be created before may be
        // creatable once the rights are granted.
        parent.createDirectory ();
        if (canWriteTo (parent))
        {
            switch (moveReplacing (source, target))
            {
            case Replaced::done:
                return {};
            case Replaced::doneOldCopyLeft:
                return sentences::oldCopyLeft (parent);
            case Replaced::oldInUse:
                return sentences::oldInUse (target);
            case Replaced::failed:
                return sentences::couldNotPut (target);
            }
        }
        // A second request for the same folder answers false, so this runs at most twice.
        if (!mayAsk || !grantFolderAccess (parent))
            break;
    }

    // Consent is asked for only where the elevated side would copy. A run that failed
    // or timed out may still be at work: nothing here touches the source or the target after it.
    if (mayAsk && mayCopyElevated (target, requestingUserScope ())
        && runSelfElevated ({ "--elevated-copy", source.getFullPathName (), target.getFullPathName () })
        && existsOrIsLink (target))
        return oldCopiesAside (parent).isEmpty () ? juce::String () : sentences::oldCopyLeft (parent);
    // This is reached when rights were refused, the elevated copy was not allowed or failed, or
    // the target is still missing after it.
    return sentences::couldNotPut (target) + sentences::rightsRefused;
}

bool moveItem (const juce::File& source, const juce::File& target)
{
    // No rights are asked for here, and an old copy left aside still counts as a successful move.
    const auto result = moveReplacing (source, target);
    return result == Replaced::done || result == Replaced::doneOldCopyLeft;
}

juce::String deletePathsElevated (const juce::StringArray& paths)
{
    if (paths.isEmpty ())
        return {};
    const auto scope = requestingUserScope ();
    // Every path must lie in the current install folders and in an allowed root before any run
    // starts.
    for (auto& path : paths)
        if (const auto item = fileFromPath (path);
            !insideCurrentInstallFolders (item) || !insideAllowedRoot (item, scope))
            return sentences::elevatedDeletionFailed;

    // On platforms that delete through an elevated shell, one PowerShell run removes all the
    // paths; otherwise this program is started elevated.
    if (platform::deletesThroughElevatedShell ())
    {
        const auto powerShell = platform::systemProgram ("powershell");
        if (powerShell == juce::File ())
            return sentences::couldNotStart ("powershell.exe");
        return runProcess (powerShellDeletionCommand (paths, powerShell), elevatedWaitMs);
    }

    juce::StringArray arguments;
    for (auto& path : paths)
    {
        arguments.add ("--elevated-delete");
        arguments.add (path);
    }
    return runSelfElevated (arguments) ? juce::String () : sentences::elevatedDeletionFailed;
}

juce::String runProcess (const juce::StringArray& arguments, int timeoutMs)
{
    const auto program = arguments[0];
    const auto run = runChild (arguments, timeoutMs, true);
    if (!run.started)
        return sentences::couldNotStart (program);
    if (run.timedOut)
        return sentences::tookTooLong (program);
    // The sentence is the program name followed by the last 300 characters of the trimmed output,
    // which holds both stdout and stderr.
    if (run.exitCode != 0)
        return program + ": " + run.output.trim ().getLastCharacters (300);
    return {};
}

std::optional<juce::String> processOutput (const juce::StringArray& arguments, int timeoutMs)
{
    // Only stdout is read, so error text never mixes into the returned output.
    const auto run = runChild (arguments, timeoutMs, true, juce::ChildProcess::wantStdOut);
    if (!run.started || run.timedOut || run.exitCode != 0)
        return std::nullopt;
    return run.output;
}

juce::String handleElevatedCommand (const juce::StringArray& arguments)
{
    if (arguments.isEmpty ())
        return "unknown";

    // The first of these flags that is found decides the action, and a missing value after it
    // reads as an empty string.
    if (const auto at = arguments.indexOf ("--elevated-copy"); at >= 0)
        return elevatedCopy (arguments[at + 1], arguments[at + 2]);
    if (const auto at = arguments.indexOf ("--elevated-grant"); at >= 0)
        return elevatedGrant (arguments[at + 1], arguments[at + 2]);
    if (const auto at = arguments.indexOf ("--elevated-delete"); at >= 0)
        return elevatedDelete (arguments, at);
    return "unknown";
}

int elevatedExitCode (const juce::String& result)
{
    // Any non-empty word is a failure and gives exit code 1.
    return result.isEmpty () ? 0 : 1;
}

//==============================================================================
juce::String powerShellLiteral (const juce::String& path)
{
    // PowerShell takes the typographic single quotes for quotes as well.
    juce::String literal ("'");
    // Each quote character is doubled inside the single-quoted literal: it's becomes 'it''s', and
    // a typographic quote is doubled the same way.
    for (auto p = path.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto c = *p;
        literal << c;
        if (c == '\'' || (c >= 0x2018 && c <= 0x201b))
            literal << c;
    }
    return literal + "'";
}

juce::String powerShellDeletionScript (const juce::StringArray& paths)
{
    juce::StringArray literals;
    for (auto& path : paths)
        literals.add (powerShellLiteral (path));
    return "$ErrorActionPreference='Stop'; Remove-Item -LiteralPath " + literals.joinIntoString (",")
        + " -Recurse -Force";
}

juce::String encodePowerShellCommand (const juce::String& script)
{
    juce::MemoryOutputStream bytes;
    // Each unit is written as two bytes, low byte first, so the script becomes UTF-16
    // little-endian bytes before the Base64 step.
    auto writeUnit = [&bytes] (juce::uint32 unit)
    {
        bytes.writeByte ((char)(unit & 0xff));
        bytes.writeByte ((char)((unit >> 8) & 0xff));
    };
    for (auto p = script.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto c = (juce::uint32)*p;
        if (c < 0x10000)
        {
            writeUnit (c);
        }
        else
        {
            // A code point above 0xFFFF is split into a surrogate pair: U+1F600 gives 0xD83D and
            // 0xDE00.
            writeUnit (0xd800 + ((c - 0x10000) >> 10));
            writeUnit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }
    return juce::Base64::toBase64 (bytes.getData (), bytes.getDataSize ());
}

juce::StringArray powerShellDeletionCommand (const juce::StringArray& paths, const juce::File& powerShell)
{
    const auto program = powerShell.getFullPathName ();
    const auto encoded = encodePowerShellCommand (powerShellDeletionScript (paths));
    // The outer, unelevated shell starts the inner one with RunAs, waits for it and exits with its
    // exit code, which runProcess reports when it is not zero; the Base64 script keeps quotes and
    // blanks in paths out of the argument list.
    const auto outer = "$p = Start-Process -FilePath " + powerShellLiteral (program)
        + " -Verb RunAs -Wait -PassThru -WindowStyle Hidden"
          " -ArgumentList '-NoProfile','-NonInteractive','-EncodedCommand','"
        + encoded + "'; exit $p.ExitCode";
    return { program, "-NoProfile", "-NonInteractive", "-Command", outer };
}
} // namespace t0rv4
