/*
 * Decodes PNG, JPEG and GIF bytes into JUCE images, picking the decoder by the leading signature
 * bytes. PNG goes through libpng's simplified memory reader straight into an ARGB bitmap that is
 * then premultiplied. JPEG is read row by row into a heap buffer behind a longjmp error path, then
 * copied into an RGB image. GIF is parsed here with its own bit reader and LZW decoder, and only
 * its first picture is kept. Failures give an invalid image, except a GIF whose code stream runs
 * short, which keeps the decoded part and leaves the rest transparent.
 */
#include "ui/PictureDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace t0rv4
{
namespace
{
// Whatever JUCE's own PNG reader would take: "PNG" at bytes 1 to 3.
bool looksLikePng (const void* data, size_t size)
{
    // The size check keeps the compare inside the buffer, since bytes 1 to 3 need at least 4
    // bytes.
    return size >= 4 && std::memcmp (static_cast<const char*> (data) + 1, "PNG", 3) == 0;
}

juce::Image loadPng (const void* data, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    // begin_read parses only the header and fills width and height; a zero result means the bytes
    // were refused.
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // JUCE keeps pixels as premultiplied B, G, R, A bytes.
    png.format = PNG_FORMAT_BGRA;
    juce::Image picture (juce::Image::ARGB, (int)png.width, (int)png.height, false);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        // The bitmap's own line stride is passed as the row stride, so libpng writes each row
        // where JUCE expects it.
        if (png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }
        // libpng gives straight alpha, so each pixel is premultiplied in place; white at alpha 128
        // ends with colour channels of about 128.
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < pixels.width; ++x)
                line[x].premultiply ();
        }
    }
    return picture;
}
// Whatever JUCE's own JPEG reader would take: the start-of-image marker.
bool looksLikeJpeg (const void* data, size_t size)
{
    return size >= 2 && std::memcmp (data, "\xff\xd8", 2) == 0;
}

// libjpeg must not return from its error handler; it jumps back to the decode instead.
// Everything the jump may cross lives on the heap, so nothing is left half-destroyed.
struct JpegDecode
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr errors {};
    std::jmp_buf failed;
    std::vector<JSAMPLE> rgb;
};

void onJpegError (j_common_ptr info)
{
    // client_data points at this decode's JpegDecode, so the jump lands at the setjmp in loadJpeg.
    std::longjmp (static_cast<JpegDecode*> (info->client_data)->failed, 1);
}

// Drops libjpeg's warning and trace text so nothing is printed.
void onJpegMessage (j_common_ptr) { }

juce::Image loadJpeg (const void* data, size_t size)
{
    const auto decode = std::make_unique<JpegDecode> ();
    auto& info = decode->info;
    info.err = jpeg_std_error (&decode->errors);
    decode->errors.error_exit = onJpegError;
    decode->errors.output_message = onJpegMessage;
    info.client_data = decode.get ();
    jpeg_create_decompress (&info);

    // A libjpeg error after this point returns here with 1; the decompressor is destroyed and the
    // buffer goes with the unique_ptr.
    if (setjmp (decode->failed) != 0)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }

    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long)size);
    jpeg_read_header (&info, TRUE);
    // RGB output fixes three bytes per pixel, which rowBytes relies on: a width of 640 gives 1920
    // bytes per row.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);
    const auto rowBytes = (size_t)info.output_width * 3;
    decode->rgb.resize (rowBytes * info.output_height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = decode->rgb.data () + rowBytes * info.output_scanline;
        jpeg_read_scanlines (&info, &row, 1);
    }
    jpeg_finish_decompress (&info);
    // The size is kept before destroy, because the struct is not read after it.
    const auto width = (int)info.output_width, height = (int)info.output_height;
    jpeg_destroy_decompress (&info);

    juce::Image picture (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* source = decode->rgb.data () + rowBytes * (size_t)y;
        for (int x = 0; x < width; ++x, source += 3)
            reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (255, source[0], source[1], source[2]);
    }
    return picture;
}
bool looksLikeGif (const void* data, size_t size)
{
    return size >= 3 && std::memcmp (data, "GIF", 3) == 0;
}

// GIF codes, read least significant bit first from the picture's sub-blocks.
class GifCodes
{
public:
    explicit GifCodes (std::vector<juce::uint8> bytesIn)
        : bytes (std::move (bytesIn))
    {
    }

    // Returns -1 when fewer than width bits remain. A 9-bit code read at bit 0 takes all of byte
    // 0, plus bit 0 of byte 1 as its top bit.
    int next (int width)
    {
        if (bit + (size_t)width > bytes.size () * 8)
            return -1;
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((bytes[bit >> 3] >> (bit & 7)) & 1) << i;
        return code;
    }

private:
    std::vector<juce::uint8> bytes;
    size_t bit = 0;
};

// The colour indices of one picture: LZW with at most 12-bit codes. A code that names
// no entry yet ends the picture; what came before it stays.
std::vector<juce::uint8> gifIndices (GifCodes codes, int minimumWidth, size_t pixelCount)
{
    constexpr int maxCodes = 4096;
    // Codes below clear are literal indices. With minimumWidth 8, clear is 256, end is 257, the
    // first new entry is 258 and codes start at 9 bits.
    const int clear = 1 << minimumWidth, end = clear + 1;
    std::vector<int> prefix (maxCodes, -1);
    std::vector<juce::uint8> suffix (maxCodes), first (maxCodes), string (maxCodes);
    for (int i = 0; i < clear; ++i)
        suffix[(size_t)i] = first[(size_t)i] = (juce::uint8)i;

    std::vector<juce::uint8> indices;
    int width = minimumWidth + 1, next = clear + 2, previous = -1;
    while (indices.size () < pixelCount)
    {
        const int code = codes.next (width);
        if (code < 0 || code == end)
            break;
        if (code == clear)
        {
            width = minimumWidth + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // Refused: a code past the next free entry, a non-literal first code after a clear, and
        // the entry still being defined when nothing came before it.
        if (code > next || (previous < 0 && code >= clear) || (code == next && previous < 0))
            break;

        if (previous >= 0 && next < maxCodes)
        {
            prefix[(size_t)next] = previous;
            first[(size_t)next] = first[(size_t)previous];
            // When the code is the entry being defined, its last index is the previous string's
            // first index. Once 4096 entries exist, nothing more is added.
            suffix[(size_t)next] = code == next ? first[(size_t)previous] : first[(size_t)code];
            ++next;
            // With 9-bit codes, reaching entry 512 switches to 10 bits; 12 bits is the limit.
            if (next == (1 << width) && width < 12)
                ++width;
        }

        // Each entry's prefix is an older entry, so the walk ends within maxCodes steps.
        size_t length = 0;
        for (int c = code; c >= 0 && length < string.size (); c = prefix[(size_t)c])
            string[length++] = suffix[(size_t)c];
        // Suffixes were collected from the last index back to the first, so they are pushed in
        // reverse, and never past pixelCount.
        while (length > 0 && indices.size () < pixelCount)
            indices.push_back (string[--length]);
        previous = code;
    }
    return indices;
}

// The first picture of a GIF, decoded here: JUCE's own GIF decoder writes beyond its
// tables for crafted code widths and code chains.
juce::Image loadGif (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto readPalette = [&in] (int flags)
    {
        std::vector<juce::PixelARGB> palette;
        // When bit 0x80 of the flags is set, 2 << (flags & 7) entries follow, from 2 for a value
        // of 0 to 256 for 7; otherwise the palette is empty.
        if ((flags & 0x80) != 0)
            for (int i = 0; i < (2 << (flags & 7)); ++i)
            {
                juce::uint8 rgb[3] {};
                in.read (rgb, 3);
                palette.emplace_back (0xff, rgb[0], rgb[1], rgb[2]);
            }
        return palette;
    };
    const auto readSubBlocks = [&in]
    {
        std::vector<juce::uint8> bytes;
        // Each sub-block is a length byte and then that many bytes, and a zero length ends them. A
        // short read shrinks the buffer back to what arrived.
        for (int length = in.readByte (); length > 0 && !in.isExhausted (); length = in.readByte ())
        {
            const auto start = bytes.size ();
            bytes.resize (start + (size_t)length);
            bytes.resize (start + (size_t)juce::jmax (0, in.read (bytes.data () + start, length)));
        }
        return bytes;
    };

    // The screen flags are byte 10; the two bytes after them are skipped to reach the global
    // palette.
    in.skipNextBytes (10);
    const auto screenFlags = (juce::uint8)in.readByte ();
    in.skipNextBytes (2);
    const auto global = readPalette (screenFlags);
    int transparent = -1;
    while (!in.isExhausted ())
    {
        const auto block = (juce::uint8)in.readByte ();
        if (block == '!')
        {
            const auto label = (juce::uint8)in.readByte ();
            const auto extension = readSubBlocks ();
            // The transparent index set here applies to the picture that follows the extension.
            if (label == 0xf9 && extension.size () >= 4 && (extension[0] & 1) != 0)
                transparent = extension[3];
            continue;
        }
        // Any other byte, including the end of the stream, gives no picture.
        if (block != ',')
            return {};

        in.skipNextBytes (4);
        const int width = (juce::uint16)in.readShort (), height = (juce::uint16)in.readShort ();
        const auto flags = (juce::uint8)in.readByte ();
        const auto local = readPalette (flags);
        const auto& palette = local.empty () ? global : local;
        const int minimumWidth = in.readByte ();
        // A minimum width of 1 to 8 keeps the literals, at most 256 of them, within the 4096-entry
        // tables.
        if (width == 0 || height == 0 || palette.empty () || minimumWidth < 1 || minimumWidth > 8)
            return {};

        const auto indices = gifIndices (GifCodes (readSubBlocks ()), minimumWidth, (size_t)width * (size_t)height);
        // The image starts cleared, so pixels past a short code stream, or with the transparent
        // index, stay transparent.
        juce::Image picture (juce::Image::ARGB, width, height, true);
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        // Interlaced rows come every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
        const bool interlaced = (flags & 0x40) != 0;
        size_t i = 0;
        // For a height of 10, interlaced rows are filled as 0, 8, then 4, then 2, 6, then 1, 3, 5,
        // 7, 9. Indices outside the palette leave a pixel untouched.
        for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
            for (int y = interlaced ? starts[pass] : 0; y < height; y += interlaced ? steps[pass] : 1)
                for (int x = 0; x < width && i < indices.size (); ++x, ++i)
                    if (const int index = indices[i]; index != transparent && (size_t)index < palette.size ())
                        *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = palette[(size_t)index];
        return picture;
    }
    return {};
}
} // namespace

juce::Image loadPicture (const void* data, size_t size)
{
    // Signatures are tried in this order; input too short for any of them falls through to an
    // invalid image.
    if (looksLikePng (data, size))
        return loadPng (data, size);
    if (looksLikeJpeg (data, size))
        return loadJpeg (data, size);
    if (looksLikeGif (data, size))
        return loadGif (data, size);
    return {};
}
} // namespace t0rv4
