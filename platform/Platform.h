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

/** The computer's physical DNS host name. */
juce::String physicalHostName();

/** Opens a web address, a folder or a document in the user's own programs.
    No shell is involved: the address travels as one argument. */
bool openExternally (const juce::String& addressOrPath);

/** Starts a program with an argument list (program first) and does not wait for it. */
bool startDetached (const juce::StringArray& arguments);

/** Starts the running executable again with administrator rights and the given
    arguments, without a window, and waits at most timeoutMs for it.
    True only when it ran and ended with exit code 0; a refusal answers false at once. */
bool runSelfElevated (const juce::StringArray& arguments, int timeoutMs);

/** The parameter text an elevated start passes: each argument in double quotes
    (none added at an end that already has one), each followed by one blank. */
juce::String quoteElevatedParameters (const juce::StringArray& arguments);

/** Creates newLink as a hard link to existing; never replaces a file at newLink. */
bool createHardLink (const juce::File& existing, const juce::File& newLink);

/** Marks a file as a program the user may start (no-op where the system has no such bit). */
bool makeExecutable (const juce::File&);

/** Single-instance hand-over between two starts of the program by the same user.
    Where JUCE does the hand-over itself (Windows), both calls do nothing. */
class InstanceChannel
{
public:
    InstanceChannel();
    ~InstanceChannel();

    /** True when another instance is running; it has then been handed this command line. */
    bool handOverToRunningInstance (const juce::String& commandLine);

    /** Starts taking hand-overs; onHandOver runs on the message thread. */
    void listen (std::function<void (const juce::String& commandLine)> onHandOver);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace t0rv4::platform
