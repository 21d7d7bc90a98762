#pragma once

#include "tests/support/TestSupport.h"

// Looking at the test display from outside, as a user's desktop would: the program's
// window, its map and window-manager state, the focus, and a window manager to run.
namespace t0rv4::test::desktop
{
/** Output of a small X tool, or empty. */
juce::String tool (const juce::StringArray& arguments);

/** True when the program is installed (a Debian package the test needs). */
bool hasProgram (const juce::String& name);

/** The main window of the program with this process id ("" until it exists). */
juce::String mainWindowOf (int processId, int timeoutMs = 10000);

/** "IsViewable", "IsUnMapped", ... */
juce::String mapState (const juce::String& window);

/** "Normal", "Iconic", "Withdrawn" or "" when the window manager set none. */
juce::String windowManagerState (const juce::String& window);

/** The window that has the keyboard focus (decimal id). */
juce::String focusedWindow ();

/** Position and size as "x y w h" on the screen. */
juce::String geometry (const juce::String& window);

/** The program's icon window when it sits in a notification area, else "". */
juce::String dockedTrayIconOf (int processId);

/** Polls the condition every 50 ms while the message loop runs. */
bool waitFor (const std::function<bool ()>& condition, int timeoutMs = 5000);

/** A window manager on the test display for the life of the object. */
class WindowManager
{
public:
    /** "openbox" (no notification area) or "icewm" (with one). */
    explicit WindowManager (const juce::String& program);
    ~WindowManager ();
    bool isRunning () const { return running; }
    /** Ends it, as when the user's desktop session goes away. */
    void stop ();

private:
    std::unique_ptr<BackgroundProcess> process;
    bool running = false;
};
} // namespace t0rv4::test::desktop
