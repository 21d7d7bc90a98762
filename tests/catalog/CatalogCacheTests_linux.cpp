#include "catalog/CatalogCache.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace t0rv4;

// A cache that is no regular file reads as a broken one, at once.
TEST (CatalogCache, AFifoOrDeviceNamedHubJsonReadsAsEmpty)
{
    test::TempFolder data;
    const auto cache = hubCacheFile (data.path ());
    ASSERT_EQ (::mkfifo (cache.getFullPathName ().toRawUTF8 (), 0600), 0);
    EXPECT_EQ (readHubCache (data.path ()), juce::String ());
    EXPECT_EQ (mergeThemesList ("{}", std::nullopt, cache), "{}");

    cache.deleteFile ();
    ASSERT_TRUE (juce::File ("/dev/urandom").createSymbolicLink (cache, false));
    EXPECT_EQ (readHubCache (data.path ()), juce::String ());
}
