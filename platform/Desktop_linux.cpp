// The X11 declarations of JUCE's windowing layer, for a look at the tray's windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace t0rv4::platform
{
// A tray manager owns the selection "_NET_SYSTEM_TRAY_S<screen>" and reparents the
// icons it docks into its own windows; an icon still directly below the root window
// was never docked (or its tray has gone and the server handed it back).
bool isInNotificationArea (void* iconNativeHandle)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating ();
    if (iconNativeHandle == nullptr || windowSystem == nullptr || windowSystem->getDisplay () == nullptr)
        return false;

    auto* display = windowSystem->getDisplay ();
    auto& x11 = *juce::X11Symbols::getInstance ();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    const juce::String selectionName ("_NET_SYSTEM_TRAY_S" + juce::String (x11.xDefaultScreen (display)));
    const auto selection = x11.xInternAtom (display, selectionName.toRawUTF8 (), True);
    if (selection == None || x11.xGetSelectionOwner (display, selection) == None)
        return false;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    const auto icon = (::Window) (juce::pointer_sized_uint)iconNativeHandle;
    if (x11.xQueryTree (display, icon, &root, &parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        x11.xFree (children);
    return parent != 0 && parent != root;
}

juce::String displayProblem ()
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (name.isEmpty ())
        return "DISPLAY is not set";

    // The symbols stay loaded for JUCE's windowing, which frees them at the end;
    // without a display it never starts, so they go here.
    auto* x11 = juce::X11Symbols::getInstance ();
    juce::String problem;
    if (!x11->loadAllSymbols ())
        problem = "the X11 library could not be loaded";
    else if (auto* display = x11->xOpenDisplay (name.toRawUTF8 ()))
        x11->xCloseDisplay (display);
    else
        problem = "no X server answers at " + name;

    if (problem.isNotEmpty ())
        juce::X11Symbols::deleteInstance ();
    return problem;
}

// JUCE finds a running instance here but cannot reach it: this channel does the hand-over.
bool InstanceChannel::isHandledByFramework ()
{
    return false;
}
} // namespace t0rv4::platform
