#pragma once

#include <juce_core/juce_core.h>

// What the installer must know about an item on disk beyond what JUCE tells.
namespace t0rv4::platform
{
/** True for a folder that is no link or junction, and for a regular file that has
    no other name (no hard link). False for links, devices, pipes, sockets and
    anything that does not exist. */
bool isPlainFileOrFolder (const juce::File&);

/** Creates an empty file only when nothing of that name exists yet; false when
    something is there already or the file cannot be created. */
bool createNewFile (const juce::File&);
} // namespace t0rv4::platform
