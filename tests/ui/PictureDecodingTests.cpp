#include "ui/PictureDecoding.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
juce::MemoryBlock pngWith (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    image.setPixelAt (1, 1, colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}
} // namespace

TEST (PictureDecoding, PngPixelsComeOutAsWritten)
{
    const auto colour = juce::Colour ((juce::uint8)0x80, (juce::uint8)0x40, (juce::uint8)0xc0, (juce::uint8)0x99);
    const auto png = pngWith (colour);
    const auto picture = loadPicture (png.getData (), png.getSize ());
    ASSERT_TRUE (picture.isValid ());
    EXPECT_EQ (picture.getWidth (), 3);
    EXPECT_EQ (picture.getHeight (), 2);
    const auto pixel = picture.getPixelAt (1, 1);
    EXPECT_EQ (pixel.getAlpha (), colour.getAlpha ());
    EXPECT_NEAR (pixel.getRed (), colour.getRed (), 4);
    EXPECT_NEAR (pixel.getBlue (), colour.getBlue (), 4);
    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha (), 0);
}

// A damaged PNG crashed the program inside libpng; found by fuzzing.
TEST (PictureDecoding, DamagedPngsAreNoPicture)
{
    const auto png = pngWith (juce::Colours::red);
    const auto* bytes = static_cast<const char*> (png.getData ());

    auto badHeaderChecksum = png;
    static_cast<char*> (badHeaderChecksum.getData ())[29] ^= 0x5a; // inside the IHDR chunk's CRC
    EXPECT_FALSE (loadPicture (badHeaderChecksum.getData (), badHeaderChecksum.getSize ()).isValid ());

    for (size_t length = 0; length < png.getSize (); ++length)
        loadPicture (bytes, length); // cut short anywhere: no crash
    for (size_t i = 8; i < png.getSize (); ++i)
    {
        auto damaged = png;
        static_cast<char*> (damaged.getData ())[i] ^= 0x21;
        loadPicture (damaged.getData (), damaged.getSize ());
    }
}
