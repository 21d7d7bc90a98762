#include "install/Archive.h"
#include "tests/install/ArchiveFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

// JUCE reads a ZIP entry's name as UTF-8 without a check, and its path code never
// ends on other bytes (a crash found by fuzzing): such a package is refused.
TEST (Unpack, EntryNamesThatAreNotUtf8AreRefused)
{
    const std::pair<char, char> badBytes[]
        = { { '\xff', 'Q' }, { '\xec', 'Q' }, { '\xc0', '\x80' }, { '\xed', '\xa0' } };
    test::TempFolder temp;
    for (const auto& [first, second] : badBytes)
    {
        const auto archive = temp.child ("Pack.zip");
        test::writeZip (archive, { { "Gold Comp.vst3/Contents/QQ.txt", "x" } });
        juce::MemoryBlock bytes;
        ASSERT_TRUE (archive.loadFileAsData (bytes));

        // The name stands in the entry and again in the central directory.
        auto* data = static_cast<char*> (bytes.getData ());
        int patched = 0;
        for (size_t i = 0; i + 1 < bytes.getSize (); ++i)
            if (data[i] == 'Q' && data[i + 1] == 'Q')
                data[i] = first, data[i + 1] = second, ++patched;
        ASSERT_EQ (patched, 2);
        ASSERT_TRUE (archive.replaceWithData (bytes.getData (), bytes.getSize ()));

        const auto destination = temp.child ("unpacked");
        EXPECT_EQ (unpackArchive (archive, destination), "The download is not a zip that can be opened.");
        EXPECT_EQ (destination.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        destination.deleteRecursively ();
    }
}
