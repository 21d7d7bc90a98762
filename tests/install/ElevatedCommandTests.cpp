#include "install/FileOperations.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;

// In this process the elevated side acts for the user running the tests; the items
// lie in folders of the maker's name, which it accepts wherever they are.

//==============================================================================
TEST (ElevatedCommand, CopyReplacesWholeAndLeavesTheSource)
{
    test::TempFolder temp;
    const auto source = temp.child ("x/Foo.vst3");
    put (source.getChildFile ("Contents/new.txt"), "new");
    const auto target = temp.child ("VST3/Tessaly Music Group/Foo.vst3");
    target.getChildFile ("stale.txt").create ();

    EXPECT_EQ (handleElevatedCommand ({ "--elevated-copy", source.getFullPathName (), target.getFullPathName () }), "");
    EXPECT_EQ (target.getChildFile ("Contents/new.txt").loadFileAsString (), "new");
    EXPECT_FALSE (target.getChildFile ("stale.txt").exists ());
    EXPECT_TRUE (source.getChildFile ("Contents/new.txt").existsAsFile ());

    // A plug-in file into a folder that does not exist yet.
    put (temp.child ("f.clap"), "f");
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-copy", temp.child ("f.clap").getFullPathName (),
                   temp.child ("CLAP/Tessaly Music Group/new/f.clap").getFullPathName () }),
        "");
    EXPECT_EQ (temp.child ("CLAP/Tessaly Music Group/new/f.clap").loadFileAsString (), "f");
}

TEST (ElevatedCommand, ResultWordsAndExitCodes)
{
    test::TempFolder temp;
    const auto maker = temp.child ("Tessaly Music Group");
    const auto missing = maker.getChildFile ("missing").getFullPathName ();
    const auto doomed = maker.getChildFile ("doomed");
    doomed.getChildFile ("a/b").create ();
    maker.getChildFile ("second").create ();
    const auto target = maker.getChildFile ("t.vst3").getFullPathName ();

    const struct
    {
        juce::StringArray arguments;
        const char* word;
    } cases[] = {
        { {}, "unknown" },
        { { "--elevated-other", "x" }, "unknown" },
        { { "--elevated-delete", missing }, "" },
        { { "--elevated-delete" }, "refused" },
        { { "--elevated-delete", "relative/path" }, "refused" },
        { { "--elevated-copy", missing, target }, "copy" },
        { { "--elevated-copy", maker.getChildFile ("second").getFullPathName () }, "refused" },
        { { "--elevated-copy", "relative", target }, "refused" },
        // Copy comes first; the deletion in the same list does not run.
        { { "--elevated-delete", doomed.getFullPathName (), "--elevated-copy", missing, target }, "copy" },
        // One refused path among several: nothing is deleted.
        { { "--elevated-delete", doomed.getFullPathName (), "--elevated-delete", temp.child ("x").getFullPathName () },
            "refused" },
    };
    for (auto& c : cases)
    {
        const auto result = handleElevatedCommand (c.arguments);
        EXPECT_EQ (result, c.word) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (elevatedExitCode (result), *c.word == 0 ? 0 : 1);
    }
    EXPECT_TRUE (doomed.exists ());

    // One run deletes every path that follows a "--elevated-delete".
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-delete", doomed.getFullPathName (), "--elevated-delete",
                   maker.getChildFile ("second").getFullPathName (), "--elevated-delete", missing }),
        "");
    EXPECT_FALSE (doomed.exists ());
    EXPECT_FALSE (maker.getChildFile ("second").exists ());
}
