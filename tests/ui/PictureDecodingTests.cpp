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

juce::MemoryBlock jpegOfOrange ()
{
    juce::Image image (juce::Image::RGB, 40, 30, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

// Flips bytes and cuts the picture short in many ways; none of it may crash.
void decodeDamagedCopies (const juce::MemoryBlock& picture, int firstByte)
{
    juce::Random random (7);
    for (int run = 0; run < 3000; ++run)
    {
        auto damaged = picture;
        auto* bytes = static_cast<char*> (damaged.getData ());
        for (int k = 0; k <= run % 3; ++k)
            bytes[firstByte + random.nextInt ((int)damaged.getSize () - firstByte)] ^= (char)(1 + random.nextInt (255));
        const auto length = run % 4 == 0 ? (size_t)random.nextInt ((int)damaged.getSize ()) : damaged.getSize ();
        loadPicture (bytes, length);
    }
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
    decodeDamagedCopies (png, 8);
}

TEST (PictureDecoding, JpegsDecodeAndDamagedOnesAreNoPicture)
{
    const auto jpeg = jpegOfOrange ();
    const auto picture = loadPicture (jpeg.getData (), jpeg.getSize ());
    ASSERT_TRUE (picture.isValid ());
    EXPECT_EQ (picture.getWidth (), 40);
    EXPECT_EQ (picture.getHeight (), 30);
    const auto pixel = picture.getPixelAt (20, 15);
    EXPECT_NEAR (pixel.getRed (), 255, 6);
    EXPECT_NEAR (pixel.getGreen (), 165, 6);
    EXPECT_NEAR (pixel.getBlue (), 0, 6);

    decodeDamagedCopies (jpeg, 2); // crashed the program inside libjpeg before
}

// JUCE's GIF decoder wrote past its code table for a code width above 12; found by fuzzing.
TEST (PictureDecoding, GifsWithTooWideCodesAreNoPicture)
{
    // 1 x 1, two colours, one picture whose starting code width stands at byte 29.
    const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, ',', 0,
        0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';' };
    EXPECT_TRUE (loadPicture (gif, sizeof (gif)).isValid ());

    for (const unsigned char width : { 9, 13, 20, 97, 255 })
    {
        auto damaged = juce::MemoryBlock (gif, sizeof (gif));
        static_cast<unsigned char*> (damaged.getData ())[29] = width;
        EXPECT_FALSE (loadPicture (damaged.getData (), damaged.getSize ()).isValid ()) << (int)width;
    }
}

TEST (PictureDecoding, GifPixelsPlainAndInterlaced)
{
    // 8 x 6, colour index (x + 2y) % 4 of red, green, blue, white; made by an LZW encoder
    // whose codes grow to 4 bits. The second is interlaced, with index 3 transparent.
    const unsigned char plain[] = { 71, 73, 70, 56, 57, 97, 8, 0, 6, 0, 129, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255,
        255, 255, 44, 0, 0, 0, 0, 8, 0, 6, 0, 0, 2, 12, 68, 52, 134, 168, 25, 221, 216, 113, 112, 74, 89, 0, 0, 59 };
    const unsigned char interlaced[] = { 71, 73, 70, 56, 57, 97, 8, 0, 6, 0, 129, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
        255, 255, 255, 33, 249, 4, 1, 0, 0, 3, 0, 44, 0, 0, 0, 0, 8, 0, 6, 0, 64, 2, 11, 68, 52, 134, 154, 215, 235,
        160, 124, 148, 153, 2, 0, 59 };
    const juce::Colour colours[]
        = { juce::Colours::red, juce::Colour (0xff00ff00), juce::Colours::blue, juce::Colours::white };

    const auto first = loadPicture (plain, sizeof (plain));
    const auto second = loadPicture (interlaced, sizeof (interlaced));
    ASSERT_TRUE (first.isValid () && second.isValid ());
    ASSERT_EQ (first.getBounds (), juce::Rectangle<int> (0, 0, 8, 6));
    ASSERT_EQ (second.getBounds (), first.getBounds ());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const auto index = (x + 2 * y) % 4;
            EXPECT_EQ (first.getPixelAt (x, y), colours[index]) << x << "," << y;
            EXPECT_EQ (second.getPixelAt (x, y), index == 3 ? juce::Colour (0) : colours[index]) << x << "," << y;
        }

    for (size_t length = 0; length < sizeof (plain); ++length)
        loadPicture (plain, length); // cut short anywhere: no crash
}
