#include "platform/Platform.h"

#include <windows.h>

#include <shellapi.h>

namespace t0rv4::platform
{
// JUCE's handle is the icon's NOTIFYICONDATA. A modification that changes nothing
// succeeds only for an icon the notification area really holds: the first
// Shell_NotifyIcon may have answered no (no taskbar yet, or none at all).
bool isInNotificationArea (void* iconNativeHandle)
{
    if (iconNativeHandle == nullptr)
        return false;
    auto data = *static_cast<const NOTIFYICONDATAW*> (iconNativeHandle);
    data.uFlags = 0;
    return Shell_NotifyIconW (NIM_MODIFY, &data) != FALSE;
}

// Windows always has its desktop.
juce::String displayProblem ()
{
    return {};
}

// JUCE passes the command line to the running instance itself.
bool InstanceChannel::isHandledByFramework ()
{
    return true;
}
} // namespace t0rv4::platform
