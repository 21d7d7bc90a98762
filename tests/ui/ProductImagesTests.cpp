/*
 * Checks the product-picture pipeline: the cache file name derived from a picture address, the
 * width cap applied on decoding, the size and dimension limits read from PNG, JPEG and GIF headers
 * before any decoding, and which addresses may be fetched. The helpers in the anonymous namespace
 * build real encodings in memory, and pngDeclaring rewrites one so its header lies about its size,
 * which lets the header check be tested on its own. The load tests run loadProductPicture against
 * temporary folders to see when a cache file is read, written or left absent.
 */
#include "tests/support/TestSupport.h"
#include "ui/ProductImages.h"

#include <gtest/gtest.h>

#include <limits>

using namespace t0rv4;

namespace
{
// Encodes a blank RGB image of the given size, so the bytes are a real PNG that any decoder
// accepts.
juce::MemoryBlock pngOf (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

juce::MemoryBlock jpegOf (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

// Appends one byte per value, so each value is meant to lie in 0–255; the GIF and JPEG tables
// below rely on this.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

// Bitwise CRC-32 as used for PNG chunks: start from all ones, and for each bit shift right and XOR
// in the reflected polynomial when the dropped bit was 1. 0u - (crc & 1u) is all ones or zero, so
// the XOR is chosen without a branch, and the result is inverted at the end.
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffff;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small valid PNG whose header declares another size, with a correct checksum, so
// only the header check stands between it and the decoder.
juce::MemoryBlock pngDeclaring (juce::uint32 width, juce::uint32 height)
{
    // Starts from a genuine 2×2 file so every chunk after the header stays decodable; only the
    // IHDR width and height at bytes 16–23 are rewritten, most significant byte first.
    auto png = pngOf (2, 2);
    auto* bytes = static_cast<juce::uint8*> (png.getData ());
    const juce::uint32 fields[] = { width, height };
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[16 + 4 * i + b] = (juce::uint8) (fields[i] >> (24 - 8 * b));
    // The chunk checksum covers the 17 bytes of chunk type and data from byte 12; it is recomputed
    // and stored at byte 29 so the file fails on its size alone, not on a bad CRC.
    const auto crc = crc32 (bytes + 12, 17);
    for (int b = 0; b < 4; ++b)
        bytes[29 + b] = (juce::uint8) (crc >> (24 - 8 * b));
    return png;
}

// A GIF with a two-colour palette, a transparency extension and one frame.
juce::MemoryBlock gifOf (int screenW, int screenH, int frameW, int frameH)
{
    // Screen and frame sizes are stored low byte then high byte, as screenW & 255 followed by
    // screenW >> 8.
    return bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', screenW & 255, screenW >> 8, screenH & 255, screenH >> 8, 0x80, 0,
        0, 255, 255, 255, 0, 0, 0, '!', 0xf9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, frameW & 255, frameW >> 8,
        frameH & 255, frameH >> 8, 0, 2, 2, 0x44, 1, 0, ';' });
}

// An address on this machine where nothing listens.
const juce::String unreachable ("http://127.0.0.1:9/images/x.png");
} // namespace

TEST (ProductImages, CacheFileNameIsTheAddressHash)
{
    const auto data = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tq-data");
    const juce::String address ("http://127.0.0.1/images/aurum-comp.png");

    // Recomputes the expected name independently: h = 101·h + code point, wrapping modulo 2^64,
    // then lower-case hex with no leading zeros. For "ab", h = 97·101 + 98 = 9895 = 0x26a7, which
    // gives pictures/26a7.img.
    juce::uint64 h = 0;
    for (auto p = address.getCharPointer (); !p.isEmpty (); ++p)
        h = 101 * h + (juce::uint64)*p;
    juce::String digits;
    for (; h != 0; h >>= 4)
        digits = juce::String::charToString ("0123456789abcdef"[h & 15]) + digits;

    EXPECT_EQ (pictureCacheFile (data, address), data.getChildFile ("pictures/" + digits + ".img"));
    // The same text always gives the same file, and any change to the address, even a query
    // string, gives another.
    EXPECT_EQ (pictureCacheFile (data, address), pictureCacheFile (data, juce::String (address)));
    EXPECT_NE (pictureCacheFile (data, address), pictureCacheFile (data, address + "?v=2"));
}

TEST (ProductImages, PicturesAreKeptAtMost600Wide)
{
    // Only the width is capped: the height is scaled in proportion and rounded down, 675·600/1200
    // = 337.5 → 337, yet never to zero, so 3000×4 keeps a height of 1. A picture 600 wide or
    // narrower is kept as it is, however tall.
    const struct
    {
        int w, h, keptW, keptH;
    } cases[] = { { 1200, 675, 600, 337 }, { 600, 400, 600, 400 }, { 3000, 4, 600, 1 }, { 10, 5000, 10, 5000 } };
    for (auto& c : cases)
        EXPECT_EQ (reducedPictureSize (c.w, c.h), juce::Point<int> (c.keptW, c.keptH)) << c.w << "x" << c.h;

    // decodePicture applies the same reduction that reducedPictureSize computes.
    const auto decoded = decodePicture (pngOf (1200, 675));
    EXPECT_EQ (decoded.getWidth (), 600);
    EXPECT_EQ (decoded.getHeight (), 337);
}

TEST (ProductImages, OnlySaneFilesAreDecoded)
{
    EXPECT_FALSE (decodePicture ({}).isValid ());
    EXPECT_FALSE (decodePicture (juce::MemoryBlock ("not a picture", 13)).isValid ());

    // The limit is on the byte count, not the picture: zero padding after a valid PNG is decoded
    // when the total is exactly maxPictureFileBytes and refused one byte above it.
    auto tooBig = pngOf (4, 4);
    tooBig.setSize ((size_t)maxPictureFileBytes + 1, true); // a valid picture followed by padding
    EXPECT_FALSE (decodePicture (tooBig).isValid ());
    tooBig.setSize ((size_t)maxPictureFileBytes, true);
    EXPECT_TRUE (decodePicture (tooBig).isValid ());
}

TEST (ProductImages, OnlyWebAddressesUnlessTheCatalogueIsLocal)
{
    // With local pictures refused, only http and https addresses pass, the scheme matched in any
    // case; plain paths, file URLs, UNC shares and drive paths are refused.
    const auto refused = pictureSource (false);
    EXPECT_TRUE (mayFetchPicture ("https://x.test/a.png", refused));
    EXPECT_TRUE (mayFetchPicture ("HTTP://x.test/a.png", refused));
    EXPECT_FALSE (mayFetchPicture ("/etc/passwd", refused));
    EXPECT_FALSE (mayFetchPicture ("file:///etc/passwd", refused));
    EXPECT_FALSE (mayFetchPicture ("\\\\share\\a.png", refused));
    EXPECT_FALSE (mayFetchPicture ("C:\\Windows\\win.ini", refused));
    EXPECT_FALSE (mayFetchPicture ("file:///C:/Windows/win.ini", refused));
    EXPECT_TRUE (mayFetchPicture ("/pictures/a.png", pictureSource (true)));

    test::TempFolder folder;
    const auto picture = folder.child ("a.png");
    ASSERT_TRUE (picture.replaceWithData (pngOf (8, 8).getData (), pngOf (8, 8).getSize ()));
    const auto cacheFile = pictureCacheFile (folder.path (), picture.getFullPathName ());

    // A refused address is neither read nor cached.
    EXPECT_FALSE (loadProductPicture (picture.getFullPathName (), cacheFile, refused).isValid ());
    EXPECT_FALSE (cacheFile.exists ());

    // A local catalogue's local picture is read and cached like a download.
    EXPECT_TRUE (loadProductPicture (picture.getFullPathName (), cacheFile, pictureSource (true)).isValid ());
    EXPECT_TRUE (cacheFile.existsAsFile ());
}

TEST (ProductImages, TheCacheFileIsUsedWithoutDownloading)
{
    test::TempFolder folder;
    const auto cacheFile = pictureCacheFile (folder.path (), unreachable);
    // With no cache file and no server, nothing is shown and no file is created for the failure.
    EXPECT_FALSE (loadProductPicture (unreachable, cacheFile, LocalSource::refused).isValid ());
    EXPECT_FALSE (cacheFile.exists ());

    // The cache holds the 1200×10 original, and loading reduces it to 600×5 without contacting the
    // unreachable address.
    ASSERT_TRUE (replaceWithBytesSafely (cacheFile, pngOf (1200, 10)));
    const auto fromCache = loadProductPicture (unreachable, cacheFile, LocalSource::refused);
    EXPECT_EQ (fromCache.getWidth (), 600);
    EXPECT_EQ (fromCache.getHeight (), 5);
    // The file holds the bytes as downloaded, not the reduced picture.
    EXPECT_EQ (cacheFile.getSize (), (juce::int64)pngOf (1200, 10).getSize ());

    // A cache file that holds no picture is used all the same: no picture, no download.
    ASSERT_TRUE (cacheFile.replaceWithText ("garbage"));
    EXPECT_FALSE (loadProductPicture (unreachable, cacheFile, LocalSource::refused).isValid ());
    // The unreadable cache file is neither replaced nor deleted.
    EXPECT_EQ (cacheFile.loadFileAsString (), "garbage");

    // Nothing but the cache file is left in the folder.
    EXPECT_EQ (cacheFile.getParentDirectory ().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (ProductImages, PictureHeadersDeclareTheirSize)
{
    using Size = std::optional<juce::Point<int>>;
    // Each case pairs bytes with the size readPictureHeader should report, or nullopt where the
    // header is invalid, cut short or of no known format.
    const auto jpeg = jpegOf (40, 30);
    // Widths beyond int are clamped to INT_MAX, a zero side is refused, a JPEG frame must come
    // before its scan and its segment lengths must stay inside the buffer, and a GIF reports its
    // frame's 5000×3 though its screen says 1×1.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        Size size;
    } cases[] = {
        { "png", pngOf (8, 3), juce::Point<int> (8, 3) },
        { "png declaring a million squared", pngDeclaring (1000000, 1000000), juce::Point<int> (1000000, 1000000) },
        { "png beyond int", pngDeclaring (0xffffffffu, 1), juce::Point<int> (std::numeric_limits<int>::max (), 1) },
        { "png of zero width", pngDeclaring (0, 5), std::nullopt },
        { "png cut in its header", juce::MemoryBlock (pngOf (8, 3).getData (), 20), std::nullopt },
        { "jpeg", jpeg, juce::Point<int> (40, 30) },
        { "jpeg with a segment and fill bytes before its frame",
            bytesOf ({ 0xff, 0xd8, 0xff, 0xe0, 0, 4, 7, 7, 0xff, 0xff, 0xc2, 0, 11, 8, 0, 30, 0, 40, 1, 1, 0x11, 0 }),
            juce::Point<int> (40, 30) },
        { "jpeg whose scan comes before a frame",
            bytesOf ({ 0xff, 0xd8, 0xff, 0xda, 0, 2, 0xff, 0xc0, 0, 11, 8, 0, 30, 0, 40 }), std::nullopt },
        { "jpeg with a segment past the end", bytesOf ({ 0xff, 0xd8, 0xff, 0xe1, 0xff, 0xf0, 0, 0 }), std::nullopt },
        { "jpeg with a short segment length", bytesOf ({ 0xff, 0xd8, 0xff, 0xe1, 0, 1, 0xff, 0xc0 }), std::nullopt },
        { "gif", gifOf (1, 1, 1, 1), juce::Point<int> (1, 1) },
        { "gif whose frame is larger than its screen", gifOf (1, 1, 5000, 3), juce::Point<int> (5000, 3) },
        { "gif without a frame", bytesOf ({ 'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0, ';' }), std::nullopt },
        { "gif cut in its palette", bytesOf ({ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0, 1, 2 }),
            std::nullopt },
        { "text", juce::MemoryBlock ("not a picture", 13), std::nullopt },
        { "nothing", {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readPictureHeader (c.bytes.getData (), c.bytes.getSize ()), c.size) << c.name;
    // A null buffer is refused even with a non-zero size.
    EXPECT_EQ (readPictureHeader (nullptr, 100), std::nullopt);
}

TEST (ProductImages, PicturesAbove4096AreRefusedWithoutDecoding)
{
    // The limit is 4096 on either side, inclusive, for PNG, JPEG and GIF alike.
    EXPECT_TRUE (decodePicture (pngOf (4096, 1)).isValid ());
    EXPECT_FALSE (decodePicture (pngOf (4097, 1)).isValid ());
    EXPECT_FALSE (decodePicture (pngOf (1, 4097)).isValid ());
    EXPECT_TRUE (decodePicture (jpegOf (2, 4096)).isValid ());
    EXPECT_FALSE (decodePicture (jpegOf (4097, 2)).isValid ());
    EXPECT_FALSE (decodePicture (gifOf (1, 1, 4097, 1)).isValid ());
    EXPECT_TRUE (decodePicture (gifOf (1, 1, 1, 1)).isValid ());

    // A few hundred bytes declaring a million pixels squared: refused at once, not decoded.
    const auto huge = pngDeclaring (1000000, 1000000);
    EXPECT_LT (huge.getSize (), 300u);
    // pictureHeaderFits rejects from the header alone, so the million-squared PNG is turned down
    // without its pixels ever being allocated.
    EXPECT_FALSE (pictureHeaderFits (huge.getData (), huge.getSize ()));
    EXPECT_FALSE (decodePicture (huge).isValid ());
    EXPECT_FALSE (decodePicture (pngDeclaring (20000, 20000)).isValid ());

    // Such a picture is neither shown nor cached: the card keeps its stand-in.
    test::TempFolder folder;
    const auto picture = folder.child ("huge.png");
    ASSERT_TRUE (picture.replaceWithData (huge.getData (), huge.getSize ()));
    const auto cacheFile = pictureCacheFile (folder.path (), picture.getFullPathName ());
    // The same check applies to a local file being loaded: the oversized picture is not copied
    // into the cache.
    EXPECT_FALSE (loadProductPicture (picture.getFullPathName (), cacheFile, pictureSource (true)).isValid ());
    EXPECT_FALSE (cacheFile.exists ());
}
