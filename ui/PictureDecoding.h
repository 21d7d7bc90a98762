#pragma once

#include <juce_graphics/juce_graphics.h>

// Decoding picture bytes that come from outside. JUCE 7.0.5 built on the system's
// libpng answers a libpng error (a damaged chunk) by returning into libpng, which then
// jumps into a stack frame that is gone: PNGs are decoded here instead, with libpng's
// own guarded reader; other formats go to JUCE.
namespace t0rv4
{
/** The picture, or an invalid image when the bytes are no picture or are damaged. */
juce::Image loadPicture (const void* data, size_t size);
} // namespace t0rv4
