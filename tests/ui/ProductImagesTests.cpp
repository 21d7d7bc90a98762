#include "tests/support/TestSupport.h"
#include "ui/ProductImages.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
juce::MemoryBlock pngOf (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return out.getMemoryBlock ();
}

// An address on this machine where nothing listens.
const juce::String unreachable ("http://127.0.0.1:9/images/x.png");
} // namespace

TEST (ProductImages, CacheFileNameIsTheAddressHash)
{
    const auto data = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tq-data");
    const juce::String address ("http://127.0.0.1/images/aurum-comp.png");

    juce::uint64 h = 0;
    for (auto p = address.getCharPointer (); !p.isEmpty (); ++p)
        h = 101 * h + (juce::uint64)*p;
    juce::String digits;
    for (; h != 0; h >>= 4)
        digits = juce::String::charToString ("0123456789abcdef"[h & 15]) + digits;

    EXPECT_EQ (pictureCacheFile (data, address), data.getChildFile ("pictures/" + digits + ".img"));
    EXPECT_EQ (pictureCacheFile (data, address), pictureCacheFile (data, juce::String (address)));
    EXPECT_NE (pictureCacheFile (data, address), pictureCacheFile (data, address + "?v=2"));
}

TEST (ProductImages, PicturesAreKeptAtMost600Wide)
{
    const struct
    {
        int w, h, keptW, keptH;
    } cases[] = { { 1200, 675, 600, 337 }, { 600, 400, 600, 400 }, { 3000, 4, 600, 1 }, { 10, 5000, 10, 5000 } };
    for (auto& c : cases)
        EXPECT_EQ (reducedPictureSize (c.w, c.h), juce::Point<int> (c.keptW, c.keptH)) << c.w << "x" << c.h;

    const auto decoded = decodePicture (pngOf (1200, 675));
    EXPECT_EQ (decoded.getWidth (), 600);
    EXPECT_EQ (decoded.getHeight (), 337);
}

TEST (ProductImages, OnlySaneFilesAreDecoded)
{
    EXPECT_FALSE (decodePicture ({}).isValid ());
    EXPECT_FALSE (decodePicture (juce::MemoryBlock ("not a picture", 13)).isValid ());

    auto tooBig = pngOf (4, 4);
    tooBig.setSize ((size_t)maxPictureFileBytes + 1, true); // a valid picture followed by padding
    EXPECT_FALSE (decodePicture (tooBig).isValid ());
    tooBig.setSize ((size_t)maxPictureFileBytes, true);
    EXPECT_TRUE (decodePicture (tooBig).isValid ());
}

TEST (ProductImages, OnlyWebAddressesUnlessTheCatalogueIsLocal)
{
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
    EXPECT_FALSE (loadProductPicture (unreachable, cacheFile, LocalSource::refused).isValid ());
    EXPECT_FALSE (cacheFile.exists ());

    ASSERT_TRUE (replaceWithBytesSafely (cacheFile, pngOf (1200, 10)));
    const auto fromCache = loadProductPicture (unreachable, cacheFile, LocalSource::refused);
    EXPECT_EQ (fromCache.getWidth (), 600);
    EXPECT_EQ (fromCache.getHeight (), 5);
    // The file holds the bytes as downloaded, not the reduced picture.
    EXPECT_EQ (cacheFile.getSize (), (juce::int64)pngOf (1200, 10).getSize ());

    // A cache file that holds no picture is used all the same: no picture, no download.
    ASSERT_TRUE (cacheFile.replaceWithText ("garbage"));
    EXPECT_FALSE (loadProductPicture (unreachable, cacheFile, LocalSource::refused).isValid ());
    EXPECT_EQ (cacheFile.loadFileAsString (), "garbage");

    // Nothing but the cache file is left in the folder.
    EXPECT_EQ (cacheFile.getParentDirectory ().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
