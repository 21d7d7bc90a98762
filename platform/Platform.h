#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The few things the program needs from the operating system beyond JUCE.
// One implementation per system: Platform_linux.cpp, Platform_windows.cpp.
namespace t0rv4::platform
{
enum class Folder
{
    appData,      // roaming application data (Linux: ~/.config)
    userProfile,  // the user's home folder
    programFiles, // Linux: a stand-in below the home folder
    documents,    // Linux: the XDG Documents folder
    localAppData  // Linux: ~/.local/share
};

/** A special folder of the current user; an empty File when the system cannot tell. */
juce::File specialFolder (Folder);

/** The user's logon name. */
juce::String userName();

/** The user an elevated run acts for. On Linux, run as root through pkexec or sudo,
    that is the user named by PKEXEC_UID or SUDO_UID, and the folders are computed
    from that user's home folder, never from the environment; otherwise (and on
    Windows) it is the user running the program, with specialFolder's folders. */
juce::String requestingUserName();
juce::File requestingUserFolder (Folder);

/** True when the item itself is a symbolic link, junction or other reparse point;
    what it points to is not looked at. False for a path that does not exist. */
bool isLink (const juce::File&);

/** Copies a file, or a folder with everything in it, to a target that does not exist
    yet, never through a link: a link met on either side, even one that appears while
    copying, fails the copy, and so does anything but plain files and folders. Files
    keep their permission bits, but never a set-id bit. Elevated for a user, it copies
    only what that user could read: on Linux by each item's owner and permission bits
    along the whole path, on Windows only from below the user's profile folder. */
bool copyWithoutLinks (const juce::File& source, const juce::File& target);

/** Deletes a file, or a folder with everything in it, never through a link: a link
    inside is removed itself, and a link along the path, even one that appears while
    deleting, is not followed (Linux works by descriptor). True when it is gone. */
bool deleteWithoutLinks (const juce::File& item);

/** The computer's physical DNS host name. */
juce::String physicalHostName();

/** Has JUCE work out its unique device identifier now, which it keeps for the rest
    of the run. On Linux it runs small programs for that and never waits for them;
    called at start-up, before the program starts any child of its own, every one of
    them is reaped here. */
void settleUniqueDeviceID();

/** Opens a web address, a folder or a document in the user's own programs.
    No shell is involved: the address travels as one argument. */
bool openExternally (const juce::String& addressOrPath);

/** Starts a program file the way the desktop starts it for the user, without
    arguments (Windows: the shell's "open" verb, so a program that asks for
    administrator rights gets its prompt). False for a relative path. */
bool startProgram (const juce::File& program);

/** Shows a file in the system's file manager, selected where the file manager can
    (Windows: Explorer; elsewhere the folder that holds it opens). */
bool revealFile (const juce::File& file);

/** The full path of a program the system itself ships ("tar", "icacls", ...), so a
    program of the same name earlier in PATH or in the working folder is never started
    in its place; an empty File when the system has none. */
juce::File systemProgram (const juce::String& name);

/** Starts a program with an argument list (program first, an absolute path: nothing
    is looked up in PATH) and does not wait for it; the child is reaped when it ends. */
bool startDetached (const juce::StringArray& arguments);

/** Empty when the windows of the program can be shown; otherwise why the display
    cannot be opened. */
juce::String displayProblem();

/** Starts the running executable again with administrator rights and the given
    arguments, without a window, and waits at most timeoutMs for it.
    True only when it ran and ended with exit code 0; a refusal answers false at once. */
bool runSelfElevated (const juce::StringArray& arguments, int timeoutMs);

/** The parameter text an elevated start passes: each argument in double quotes,
    escaped as windowsCommandLine escapes it, each followed by one blank. */
juce::String quoteElevatedParameters (const juce::StringArray& arguments);

/** The account an elevated grant may name: one user account, never a group (on
    Linux only the requesting user); empty when the account may not be granted rights. */
juce::String grantableAccount (const juce::String& account);

/** The command (program first, by its absolute path) that gives an account modify
    rights on a folder, its content and what is later created in it. */
juce::StringArray grantCommand (const juce::File& folder, const juce::String& account);

/** False when the program surely cannot be started: always for a name without a
    path, since nothing is looked up in PATH. */
bool canStartProgram (const juce::String& program);

/** True where many paths are deleted with one elevated PowerShell run; elsewhere
    the running executable is started elevated once, with "--elevated-delete"
    before each path. */
bool deletesThroughElevatedShell();

/** The Windows command line that hands these arguments (program first) to a new
    process intact, as CommandLineToArgvW and the C runtime read it back: quotes only
    where needed, backslashes doubled before a quote they would otherwise escape. */
juce::String windowsCommandLine (const juce::StringArray& arguments);

/** Creates newLink as a hard link to existing; never replaces a file at newLink. */
bool createHardLink (const juce::File& existing, const juce::File& newLink);

/** Marks a file as a program the user may start (no-op where the system has no such bit). */
bool makeExecutable (const juce::File&);

/** Makes a file or folder readable and writable by its owner only (where the system's
    per-user folders are not private already). */
bool restrictToOwner (const juce::File&);

/** True when the notification-area icon with this native window handle really sits in
    the desktop's notification area. An X11 desktop may have no tray at all, and then the
    icon is nowhere to click. */
bool isInNotificationArea (void* iconNativeHandle);

/** Single-instance hand-over between two starts of the program by the same user.
    Where JUCE does the hand-over itself (Windows), both calls do nothing. */
class InstanceChannel
{
public:
    InstanceChannel();
    ~InstanceChannel();

    /** True when another instance is running; it has then been handed this command line. */
    bool handOverToRunningInstance (const juce::String& commandLine);

    /** True where JUCE's own single-instance check hands the command line over (Windows);
        elsewhere that check must be kept out of the way, since it ends a second start
        without telling the first. */
    static bool isHandledByFramework();

    /** Starts taking hand-overs; onHandOver runs on the message thread. */
    void listen (std::function<void (const juce::String& commandLine)> onHandOver);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace t0rv4::platform
