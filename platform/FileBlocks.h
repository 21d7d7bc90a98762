#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace t0rv4::platform
{
/** Hands the file's contents to use in large blocks, so the read calls cost far
    less than what is done with the bytes; false when the file cannot be read to
    its end or use answers false. */
bool readInBlocks (const juce::File&, const std::function<bool (const void* data, size_t size)>& use);
} // namespace t0rv4::platform
