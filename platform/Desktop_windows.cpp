#include "platform/Platform.h"

namespace t0rv4::platform
{
// Windows always has its notification area; the icon exists once JUCE made its window.
bool isInNotificationArea (void* iconNativeHandle)
{
    return iconNativeHandle != nullptr;
}

// JUCE passes the command line to the running instance itself.
bool InstanceChannel::isHandledByFramework ()
{
    return true;
}
} // namespace t0rv4::platform
