#pragma once

#include <juce_graphics/juce_graphics.h>

// Decoding picture bytes that come from outside. JUCE 7.0.5 built on the system's
// libpng and libjpeg returns from their error handlers, which they do not allow, and
// its own GIF decoder writes beyond its tables for crafted codes: a damaged or crafted
// picture crashes it. PNG, JPEG and GIF are decoded here, with errors handled the way
// the libraries ask; anything else is no picture to JUCE either.
namespace t0rv4
{
/** The picture, or an invalid image when the bytes are no picture or are damaged. */
juce::Image loadPicture (const void* data, size_t size);
} // namespace t0rv4
