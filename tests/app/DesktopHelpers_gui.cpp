#include "tests/app/DesktopHelpers.h"

namespace t0rv4::test::desktop
{
juce::String tool (const juce::StringArray& arguments)
{
    return runProcess (arguments, {}, 10000).output.trim ();
}

namespace
{
// Window ids as xdotool prints them; an X error about a window that went away meanwhile
// arrives on the same output and is skipped.
juce::StringArray windowIds (const juce::String& output)
{
    juce::StringArray ids;
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.trim ().isNotEmpty () && line.trim ().containsOnly ("0123456789"))
            ids.add (line.trim ());
    return ids;
}

// xwininfo without a usable id waits for a click on some window instead.
bool isWindowId (const juce::String& window)
{
    return window.isNotEmpty () && window.containsOnly ("0123456789");
}
} // namespace

bool hasProgram (const juce::String& name)
{
    return juce::File ("/usr/bin").getChildFile (name).existsAsFile ();
}

bool waitFor (const std::function<bool ()>& condition, int timeoutMs)
{
    return pumpUntil ([&] { return condition () || (pump (45), false); }, timeoutMs);
}

juce::String mainWindowOf (int processId, int timeoutMs)
{
    juce::String found;
    waitFor (
        [&]
        {
            // The icon in the notification area carries the program's name too: take the big window.
            for (auto& id : windowIds (
                     tool ({ "xdotool", "search", "--pid", juce::String (processId), "--name", "^Tessaly Quillon$" })))
                if (geometry (id).fromLastOccurrenceOf (" ", false, false).getIntValue () > 300)
                    found = id;
            return found.isNotEmpty ();
        },
        timeoutMs);
    return found;
}

juce::String mapState (const juce::String& window)
{
    if (!isWindowId (window))
        return {};
    return tool ({ "xwininfo", "-id", window })
        .fromFirstOccurrenceOf ("Map State:", false, false)
        .upToFirstOccurrenceOf ("\n", false, false)
        .trim ();
}

juce::String windowManagerState (const juce::String& window)
{
    if (!isWindowId (window))
        return {};
    return tool ({ "xprop", "-id", window, "WM_STATE" })
        .fromFirstOccurrenceOf ("window state:", false, false)
        .upToFirstOccurrenceOf ("\n", false, false)
        .trim ();
}

juce::String focusedWindow ()
{
    return tool ({ "xdotool", "getwindowfocus" });
}

juce::String geometry (const juce::String& window)
{
    if (!isWindowId (window))
        return {};
    const auto info = tool ({ "xwininfo", "-id", window });
    auto value = [&info] (const char* label)
    { return info.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim (); };
    return value ("Absolute upper-left X:") + " " + value ("Absolute upper-left Y:") + " " + value ("Width:") + " "
        + value ("Height:");
}

juce::String dockedTrayIconOf (int processId)
{
    // A docked icon is a child of the tray's embedding window, not of the root window.
    const auto root = tool ({ "xwininfo", "-root" })
                          .fromFirstOccurrenceOf ("Window id:", false, false)
                          .trim ()
                          .upToFirstOccurrenceOf (" ", false, false);
    for (auto& id : windowIds (tool ({ "xdotool", "search", "--pid", juce::String (processId) })))
    {
        if (geometry (id).fromLastOccurrenceOf (" ", false, false).getIntValue () > 300)
            continue;
        const auto parent = tool ({ "xwininfo", "-children", "-id", id })
                                .fromFirstOccurrenceOf ("Parent window id:", false, false)
                                .trim ()
                                .upToFirstOccurrenceOf (" ", false, false);
        if (parent.isNotEmpty () && parent != root)
            return id;
    }
    return {};
}

namespace
{
// A window manager announces itself with a check window named on the root window; the
// property outlives a manager that has gone, so the window itself must exist.
bool windowManagerRunning ()
{
    const auto id
        = tool ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).fromFirstOccurrenceOf ("# ", false, false).trim ();
    return id.isNotEmpty () && runProcess ({ "xwininfo", "-id", id }, {}, 10000).exitCode == 0;
}
} // namespace

WindowManager::WindowManager (const juce::String& program)
{
    if (!hasProgram (program))
        return;
    process = std::make_unique<BackgroundProcess> (juce::StringArray { program, "--replace" });
    running = waitFor (windowManagerRunning, 10000);
    // The notification area comes up a moment after the window manager itself.
    pump (700);
}

WindowManager::~WindowManager ()
{
    stop ();
}

void WindowManager::stop ()
{
    if (process == nullptr)
        return;
    process = nullptr;
    running = false;
    waitFor ([] { return !windowManagerRunning (); }, 3000);
}
} // namespace t0rv4::test::desktop
