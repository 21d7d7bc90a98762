#include "ui/ProductImages.h"

namespace t0rv4
{
juce::File pictureCacheFile (const juce::File& dataFolder, const juce::String& address)
{
    return dataFolder.getChildFile ("pictures")
        .getChildFile (juce::String::toHexString (address.hashCode64 ()) + ".img");
}

juce::Point<int> reducedPictureSize (int width, int height)
{
    if (width <= maxPictureWidth)
        return { width, height };
    return { maxPictureWidth, juce::jmax (1, (int)((juce::int64)height * maxPictureWidth / width)) };
}

LocalSource pictureSource (bool catalogueFromLocalFile)
{
    return catalogueFromLocalFile ? LocalSource::allowed : LocalSource::refused;
}

bool mayFetchPicture (const juce::String& address, LocalSource source)
{
    return Transfers::isWebAddress (address) || source == LocalSource::allowed;
}

juce::Image decodePicture (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty () || (juce::int64)bytes.getSize () > maxPictureFileBytes)
        return {};

    auto picture = juce::ImageFileFormat::loadFrom (bytes.getData (), bytes.getSize ());
    if (!picture.isValid ())
        return {};

    const auto kept = reducedPictureSize (picture.getWidth (), picture.getHeight ());
    if (kept.x != picture.getWidth ())
        picture = picture.rescaled (kept.x, kept.y, juce::Graphics::highResamplingQuality);
    return picture;
}

bool replaceWithBytesSafely (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (!target.getParentDirectory ().createDirectory ().wasOk ())
        return false;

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
    juce::MemoryBlock bytes;
    if (cacheFile.existsAsFile () && cacheFile.getSize () <= maxPictureFileBytes && cacheFile.loadFileAsData (bytes)
        && !bytes.isEmpty ())
        return decodePicture (bytes);

    // A cache file too big to read counts as a picture that cannot be used.
    if (cacheFile.existsAsFile () && cacheFile.getSize () > maxPictureFileBytes)
        return {};

    juce::String error;
    if (!mayFetchPicture (address, source) || !fetchToMemory (address, bytes, error, source))
        return {};

    auto picture = decodePicture (bytes);
    if (picture.isValid ())
        replaceWithBytesSafely (cacheFile, bytes);
    return picture;
}
} // namespace t0rv4
