#include "ui/PictureDecoding.h"

#include <png.h>

#include <cstring>

namespace t0rv4
{
namespace
{
// Whatever JUCE's own PNG reader would take: "PNG" at bytes 1 to 3.
bool looksLikePng (const void* data, size_t size)
{
    return size >= 4 && std::memcmp (static_cast<const char*> (data) + 1, "PNG", 3) == 0;
}

juce::Image loadPng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // JUCE keeps pixels as premultiplied B, G, R, A bytes.
    png.format = PNG_FORMAT_BGRA;
    juce::Image picture (juce::Image::ARGB, (int)png.width, (int)png.height, false);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < pixels.width; ++x)
                line[x].premultiply ();
        }
    }
    return picture;
}
} // namespace

juce::Image loadPicture (const void* data, size_t size)
{
    if (looksLikePng (data, size))
        return loadPng (data, size);
    return juce::ImageFileFormat::loadFrom (data, size);
}
} // namespace t0rv4
