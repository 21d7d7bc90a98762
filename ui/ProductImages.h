#pragma once

#include "web/Transfers.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

// Product pictures: where each is cached on disk, how it is fetched, checked and
// reduced. The main component runs loadProductPicture on its work pool.
namespace t0rv4
{
/** Picture files above this size are neither decoded nor cached. */
inline constexpr juce::int64 maxPictureFileBytes = 16 * 1024 * 1024;

/** Pictures whose header declares more pixels than this in either direction are
    refused without being decoded. */
inline constexpr int maxPictureSide = 4096;

/** Pictures are kept at most this wide. */
inline constexpr int maxPictureWidth = 600;

/** "pictures/<hash>.img" in the data folder: the address's 64-bit text hash in
    lower-case hexadecimal digits without leading zeros. */
juce::File pictureCacheFile (const juce::File& dataFolder, const juce::String& address);

/** The size a picture is kept at: at most 600 wide, proportions kept, at least 1 high. */
juce::Point<int> reducedPictureSize (int width, int height);

/** Pictures come from http(s) addresses only, unless the catalogue itself was read
    from a local file; then its pictures may be local files too. */
LocalSource pictureSource (bool catalogueFromLocalFile);
bool mayFetchPicture (const juce::String& address, LocalSource);

/** The width and height a PNG, JPEG or GIF declares, read from its header alone;
    for a GIF the larger of its screen and its first frame in each direction, since
    the frame is what the decoder allocates. Nothing for other bytes, a header cut
    short or a zero dimension. Pure: it decodes nothing. */
std::optional<juce::Point<int>> readPictureHeader (const void* data, size_t size);

/** True when the header can be read and declares at most 4096 x 4096 pixels. */
bool pictureHeaderFits (const void* data, size_t size);

/** The bytes as a picture, reduced to its kept size; invalid when they are too many,
    no picture, or declare a picture larger than the header check allows. */
juce::Image decodePicture (const juce::MemoryBlock& bytes);

/** Writes the bytes through a hidden temporary file in the same folder that then
    replaces the target; false when the target stayed as it was. */
bool replaceWithBytesSafely (const juce::File& target, const juce::MemoryBlock& bytes);

/** One picture load: the cache file when it holds bytes, else a fetch of the address
    that is then cached. Blocks; invalid when there is no picture. */
juce::Image loadProductPicture (const juce::String& address, const juce::File& cacheFile, LocalSource);
} // namespace t0rv4
