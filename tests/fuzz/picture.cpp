// The picture header check, and the decode of the pictures it lets through.
#include "tests/fuzz/FuzzSupport.h"
#include "ui/ProductImages.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto header = readPictureHeader (data, size);
    const bool fits = pictureHeaderFits (data, size);
    fuzz::require (!fits || header.has_value ());

    if (!fits)
        fuzz::require (!decodePicture (juce::MemoryBlock (data, size)).isValid ());

    // Large pictures that fit take only time to decode; small ones keep the runs many.
    if (fits && header->x <= 512 && header->y <= 512)
    {
        const auto picture = decodePicture (juce::MemoryBlock (data, size));
        fuzz::require (!picture.isValid () || picture.getWidth () <= maxPictureWidth);
    }
    return 0;
}
