/*
 * Reads the declared size from a PNG, JPEG or GIF header without decoding it, so oversized
 * pictures are refused before the decoder runs, then decodes, scales wide pictures down and caches
 * the bytes. loadProductPicture ties it together: it tries the cache file first, fetches only when
 * there is no usable entry, and writes fetched bytes back through a temporary file once they
 * decode. HeaderReader is passed by value to each format parser, so every parser starts from the
 * first byte of the same data.
 */
#include "ui/ProductImages.h"

#include "platform/BoundedRead.h"
#include "ui/PictureDecoding.h"

#include <cstring>
#include <limits>

namespace t0rv4
{
namespace
{
/** Reads a picture header front to back; every read past the end fails. */
class HeaderReader
{
public:
    // A null pointer is treated as zero bytes, so every read then fails.
    HeaderReader (const void* data, size_t size)
        : bytes (static_cast<const juce::uint8*> (data))
        , size (data != nullptr ? size : 0)
    {
    }

    // Comparing against the bytes left rather than position + count cannot overflow; position
    // never exceeds size.
    bool has (size_t count) const { return count <= size - position; }
    bool skip (size_t count)
    {
        if (!has (count))
            return false;
        position += count;
        return true;
    }
    std::optional<juce::uint8> byte ()
    {
        if (!has (1))
            return {};
        return bytes[position++];
    }
    // Checks without advancing; callers skip the matched bytes themselves.
    bool startsWith (const char* text) const
    {
        const auto length = std::strlen (text);
        return has (length) && std::memcmp (bytes + position, text, length) == 0;
    }
    std::optional<juce::uint32> bigEndian (size_t count) { return number (count, true); }
    std::optional<juce::uint32> littleEndian (size_t count) { return number (count, false); }

private:
    std::optional<juce::uint32> number (size_t count, bool bigEndianOrder)
    {
        if (!has (count))
            return {};
        juce::uint32 value = 0;
        for (size_t i = 0; i < count; ++i)
        {
            // Big-endian takes bytes in order, little-endian from the last; little-endian bytes
            // 0x10 0x02 give 0x0210, 528. Counts up to 4 fit the result.
            const auto b = (juce::uint32)bytes[position + (bigEndianOrder ? i : count - 1 - i)];
            value = (value << 8) | b;
        }
        position += count;
        return value;
    }

    const juce::uint8* bytes;
    size_t size;
    size_t position = 0;
};

std::optional<juce::Point<int>> sizeOf (std::optional<juce::uint32> width, std::optional<juce::uint32> height)
{
    // Dimensions beyond int's range are clamped: they are refused all the same.
    constexpr juce::uint32 largest = std::numeric_limits<int>::max ();
    if (!width || !height || *width == 0 || *height == 0)
        return {};
    return juce::Point<int> ((int)juce::jmin (*width, largest), (int)juce::jmin (*height, largest));
}

// Signature, then the IHDR chunk, which must come first: length 13, width, height.
std::optional<juce::Point<int>> pngSize (HeaderReader in)
{
    if (!in.startsWith ("\x89PNG\r\n\x1a\n") || !in.skip (8) || in.bigEndian (4) != 13u || !in.startsWith ("IHDR")
        || !in.skip (4))
        return {};
    // Width is read into a variable first because the order in which function arguments are
    // evaluated is unspecified.
    const auto width = in.bigEndian (4);
    return sizeOf (width, in.bigEndian (4));
}

// Segments up to the first frame header (SOF); the scan data (SOS) or the end before
// one means no size.
std::optional<juce::Point<int>> jpegSize (HeaderReader in)
{
    // The data must open with 0xff 0xd8.
    if (in.byte () != 0xffu || in.byte () != 0xd8u)
        return {};
    for (;;)
    {
        if (in.byte () != 0xffu)
            return {};
        auto marker = in.byte ();
        // A missing byte leaves the optional empty, which ends this loop and is refused just
        // below.
        while (marker == 0xffu) // fill bytes
            marker = in.byte ();
        // End of image or start of scan before a frame header means no size.
        if (!marker || *marker == 0xd9 || *marker == 0xda)
            return {};
        // These markers carry no length field and are followed directly by the next marker.
        if (*marker == 0x01 || (*marker >= 0xd0 && *marker <= 0xd7)) // markers without a segment
            continue;

        const auto length = in.bigEndian (2);
        // The length counts its own two bytes, so below 2 is invalid and length - 2 skips exactly
        // the segment body.
        if (!length || *length < 2)
            return {};
        // Frame headers are 0xc0 to 0xcf, leaving out the three markers in that range that are not
        // frame headers.
        const auto isFrameHeader
            = *marker >= 0xc0 && *marker <= 0xcf && *marker != 0xc4 && *marker != 0xc8 && *marker != 0xcc;
        if (isFrameHeader)
        {
            if (!in.skip (1)) // sample precision
                return {};
            const auto height = in.bigEndian (2);
            // The frame header stores height before width, hence the read order.
            return sizeOf (in.bigEndian (2), height);
        }
        if (!in.skip (*length - 2))
            return {};
    }
}

// The screen descriptor, then blocks up to the first image descriptor, read the way
// the framework's decoder reads them.
std::optional<juce::Point<int>> gifSize (HeaderReader in)
{
    if ((!in.startsWith ("GIF87a") && !in.startsWith ("GIF89a")) || !in.skip (6))
        return {};
    const auto screenWidth = in.littleEndian (2);
    const auto screen = sizeOf (screenWidth, in.littleEndian (2));
    const auto flags = in.byte ();
    // Skips the background colour index and aspect byte.
    if (!screen || !flags || !in.skip (2))
        return {};
    // A global colour table holds 3 * 2^(n + 1) bytes; low bits 7 give 768.
    if ((*flags & 0x80) != 0 && !in.skip (3u * (2u << (*flags & 7))))
        return {};

    for (;;)
    {
        const auto block = in.byte ();
        // The trailer before any image descriptor means no size.
        if (!block || *block == ';')
            return {};
        if (*block == '!')
        {
            if (!in.skip (1)) // extension type
                return {};
            // Sub-blocks are a length byte plus data, ended by a zero length; a missing byte
            // compares unequal to 0 and is then refused inside the loop.
            for (auto length = in.byte (); length != 0u; length = in.byte ())
                if (!length || !in.skip (*length))
                    return {};
            continue;
        }
        // Any other byte is stepped over one at a time.
        if (*block != ',')
            continue;

        if (!in.skip (4)) // frame position
            return {};
        const auto frameWidth = in.littleEndian (2);
        const auto frame = sizeOf (frameWidth, in.littleEndian (2));
        if (!frame)
            return {};
        // Each axis takes the larger of screen and first frame: screen 100 x 50 with frame 80 x
        // 120 gives 100 x 120.
        return juce::Point<int> (juce::jmax (screen->x, frame->x), juce::jmax (screen->y, frame->y));
    }
}
} // namespace

// The first format whose header parses wins.
std::optional<juce::Point<int>> readPictureHeader (const void* data, size_t size)
{
    const HeaderReader in (data, size);
    if (auto png = pngSize (in))
        return png;
    if (auto jpeg = jpegSize (in))
        return jpeg;
    return gifSize (in);
}

bool pictureHeaderFits (const void* data, size_t size)
{
    const auto declared = readPictureHeader (data, size);
    // Data with no recognised header fails here, so it never reaches the decoder.
    return declared && declared->x <= maxPictureSide && declared->y <= maxPictureSide;
}

juce::File pictureCacheFile (const juce::File& dataFolder, const juce::String& address)
{
    // The file name is the address's 64-bit hash in hex; addresses with equal hashes share one
    // cache file.
    return dataFolder.getChildFile ("pictures")
        .getChildFile (juce::String::toHexString (address.hashCode64 ()) + ".img");
}

juce::Point<int> reducedPictureSize (int width, int height)
{
    if (width <= maxPictureWidth)
        return { width, height };
    // The 64-bit product avoids overflow and the height keeps at least 1; were maxPictureWidth
    // 600, 1200 x 801 would become 600 x 400.
    return { maxPictureWidth, juce::jmax (1, (int)((juce::int64)height * maxPictureWidth / width)) };
}

LocalSource pictureSource (bool catalogueFromLocalFile)
{
    return catalogueFromLocalFile ? LocalSource::allowed : LocalSource::refused;
}

bool mayFetchPicture (const juce::String& address, LocalSource source)
{
    // Addresses accepted by Transfers::isWebAddress always pass; others only when local sources
    // are allowed.
    return Transfers::isWebAddress (address) || source == LocalSource::allowed;
}

juce::Image decodePicture (const juce::MemoryBlock& bytes)
{
    // Byte limit and declared dimensions are checked before the full decode.
    if (bytes.isEmpty () || (juce::int64)bytes.getSize () > maxPictureFileBytes
        || !pictureHeaderFits (bytes.getData (), bytes.getSize ()))
        return {};

    auto picture = loadPicture (bytes.getData (), bytes.getSize ());
    if (!picture.isValid ())
        return {};

    const auto kept = reducedPictureSize (picture.getWidth (), picture.getHeight ());
    // Only a width change triggers rescaling, which follows reducedPictureSize's only change.
    if (kept.x != picture.getWidth ())
        picture = picture.rescaled (kept.x, kept.y, juce::Graphics::highResamplingQuality);
    return picture;
}

bool replaceWithBytesSafely (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (!target.getParentDirectory ().createDirectory ().wasOk ())
        return false;

    // Writing beside the target and then replacing it means a failed write never leaves a
    // truncated cache file.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile (), 16384);
        if (!out.openedOk () || !out.write (bytes.getData (), bytes.getSize ()))
            return false;
        out.flush ();
        if (!out.getStatus ().wasOk ())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary ();
}

juce::Image loadProductPicture (const juce::String& address, const juce::File& cacheFile, LocalSource source)
{
    // An unreadable entry returns no picture without fetching; an empty entry falls through to a
    // fresh fetch, and one that fails to decode is not fetched again.
    if (cacheFile.existsAsFile ())
    {
        // A cache entry too big to read, or no regular file, counts as a picture that cannot be used.
        const auto cached = readFileBounded (cacheFile, maxPictureFileBytes);
        if (!cached.has_value ())
            return {};
        if (!cached->isEmpty ())
            return decodePicture (*cached);
    }

    juce::MemoryBlock bytes;

    juce::String error;
    if (!mayFetchPicture (address, source) || !fetchToMemory (address, bytes, error, source, maxPictureFileBytes))
        return {};

    auto picture = decodePicture (bytes);
    // Only bytes that decode are cached; a failed cache write does not affect the returned
    // picture.
    if (picture.isValid ())
        replaceWithBytesSafely (cacheFile, bytes);
    return picture;
}
} // namespace t0rv4
