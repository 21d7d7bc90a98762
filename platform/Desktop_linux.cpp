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

// JUCE finds a running instance here but cannot reach it: this channel does the hand-over.
bool InstanceChannel::isHandledByFramework ()
{
    return false;
}
} // namespace t0rv4::platform
