/*
 * Tests for the bounded readers. utf8Text must accept exactly the byte sequences that are
 * well-formed UTF-8 without a zero byte, and give them back unchanged. readFileBounded and
 * readTextFileBounded read a regular file only when its size is within the limit and, when given a
 * folder, only when the file lies inside it. Each test builds its files in a TempFolder, so
 * nothing outside it is touched.
 */
#include "platform/BoundedRead.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (Utf8Text, OnlyWellFormedUtf8BecomesText)
{
    const struct
    {
        std::string bytes;
        bool accepted;
    } cases[] = {
        { "plain", true }, { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true }, { "\xf4\x8f\xbf\xbf", true },
        { "", true }, { "\xec", false }, // a lone lead byte at the end
        { "{\"a\": 1}\xec", false }, { "\xe2\x82", false }, // cut short
        { "\x80", false }, // a continuation byte alone
        { "\xc0\x80", false }, // overlong
        { "\xe0\x80\xaf", false }, { "\xed\xa0\x80", false }, // a surrogate half
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false }, { std::string ("a\0b", 3), false }, // a zero would end the text early
    };
    for (auto& c : cases)
    {
        // Pointer and size are passed separately, so the embedded zero in the last row reaches
        // utf8Text and has to cause the refusal itself.
        const auto text = utf8Text (c.bytes.data (), c.bytes.size ());
        EXPECT_EQ (text.has_value (), c.accepted) << c.bytes;
        if (text.has_value ())
        {
            // An accepted input comes back byte for byte, so nothing is replaced or normalised on
            // the way.
            EXPECT_EQ (text->toStdString (), c.bytes);
        }
    }
    // The three leading bytes are dropped here: five bytes go in and the two-character text comes
    // out.
    EXPECT_EQ (utf8Text ("\xef\xbb\xbf{}", 5), juce::String ("{}"));
}

TEST (BoundedRead, ReadsRegularFilesUpToTheLimit)
{
    test::TempFolder folder;
    const auto file = folder.child ("hub.json");
    file.replaceWithText ("0123456789");

    // The limit is inclusive: ten bytes are read at limit 10 and refused at limit 9.
    EXPECT_EQ (readTextFileBounded (file, 10), juce::String ("0123456789"));
    EXPECT_EQ (readFileBounded (file, 100)->getSize (), 10u);
    EXPECT_FALSE (readFileBounded (file, 9).has_value ());
    EXPECT_FALSE (readFileBounded (folder.child ("missing"), 100).has_value ());
    // Neither a missing path nor a folder yields a value.
    EXPECT_FALSE (readFileBounded (folder.path (), 100).has_value ());

    const auto empty = folder.child ("empty");
    empty.create ();
    // An empty file at limit zero still gives a block of size 0, not an empty optional.
    EXPECT_EQ (readFileBounded (empty, 0)->getSize (), 0u);

    const auto binary = folder.child ("binary");
    binary.replaceWithData ("\xec", 1);
    EXPECT_TRUE (readFileBounded (binary, 10).has_value ());
    // The plain reader takes any bytes, while the text reader refuses what utf8Text would refuse.
    EXPECT_FALSE (readTextFileBounded (binary, 10).has_value ());
}

TEST (BoundedRead, InsideAFolderOnlyFilesWithinIt)
{
    test::TempFolder folder;
    const auto bundle = folder.child ("Synth.vst3");
    const auto info = bundle.getChildFile ("Contents/moduleinfo.json");
    info.getParentDirectory ().createDirectory ();
    info.replaceWithText ("{}");

    EXPECT_EQ (readTextFileBounded (info, 100, bundle), juce::String ("{}"));
    EXPECT_FALSE (readFileBounded (folder.child ("outside.json"), 100, bundle).has_value ());
    // The read is refused because the file is not under Other.vst3, a folder that was never
    // created.
    EXPECT_FALSE (readFileBounded (info, 100, folder.child ("Other.vst3")).has_value ());
}
