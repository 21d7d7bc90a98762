#include "install/FileOperations.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;

//==============================================================================
TEST (ElevatedCommand, CopyReplacesWholeAndLeavesTheSource)
{
    test::TempFolder temp;
    const auto source = temp.child ("x/Foo.vst3");
    put (source.getChildFile ("Contents/new.txt"), "new");
    const auto target = temp.child ("plugins/Foo.vst3");
    target.getChildFile ("stale.txt").create ();

    EXPECT_EQ (handleElevatedCommand ({ "--elevated-copy", source.getFullPathName (), target.getFullPathName () }), "");
    EXPECT_EQ (target.getChildFile ("Contents/new.txt").loadFileAsString (), "new");
    EXPECT_FALSE (target.getChildFile ("stale.txt").exists ());
    EXPECT_TRUE (source.getChildFile ("Contents/new.txt").existsAsFile ());

    // A file into a folder that does not exist yet.
    put (temp.child ("f.txt"), "f");
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-copy", temp.child ("f.txt").getFullPathName (),
                   temp.child ("new/dir/f.txt").getFullPathName () }),
        "");
    EXPECT_EQ (temp.child ("new/dir/f.txt").loadFileAsString (), "f");
}

TEST (ElevatedCommand, ResultWordsAndExitCodes)
{
    test::TempFolder temp;
    const auto missing = temp.child ("missing").getFullPathName ();
    const auto doomed = temp.child ("doomed");
    doomed.getChildFile ("a/b").create ();
    temp.child ("second").create ();

    const struct
    {
        juce::StringArray arguments;
        const char* word;
    } cases[] = {
        { {}, "unknown" },
        { { "--elevated-other", "x" }, "unknown" },
        { { "--elevated-delete", missing }, "" },
        { { "--elevated-delete" }, "delete" },
        { { "--elevated-delete", "relative/path" }, "delete" },
        { { "--elevated-copy", missing, temp.child ("t").getFullPathName () }, "copy" },
        { { "--elevated-copy", temp.child ("second").getFullPathName () }, "copy" },
        { { "--elevated-copy", "relative", temp.child ("t").getFullPathName () }, "copy" },
        // Copy comes first; the deletion in the same list does not run.
        { { "--elevated-delete", doomed.getFullPathName (), "--elevated-copy", missing,
              temp.child ("t").getFullPathName () },
            "copy" },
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
                   temp.child ("second").getFullPathName (), "--elevated-delete", missing }),
        "");
    EXPECT_FALSE (doomed.exists ());
    EXPECT_FALSE (temp.child ("second").exists ());
}
