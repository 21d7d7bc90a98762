#include "tests/app/LaunchPathCases.h"

using namespace t0rv4;

// Paths as Windows reads them: drive letters, shares, backslashes or slashes, and
// names that ignore case.
TEST (CommandLinePaths, WindowsForms)
{
    const juce::File work ("C:\\Users\\Ann\\Work");
    // A path from the root without a drive is on the current drive.
    const auto drive = juce::File::getCurrentWorkingDirectory ().getFullPathName ().substring (0, 2);
    test::expectLaunchPaths (work,
        {
            { "--data", "D:\\Music Data", "D:\\Music Data" },
            { "--data", "d:/music/data", "d:\\music\\data" },
            { "--data", "\\\\server\\share\\tq", "\\\\server\\share\\tq" },
            { "--data", "\\data", drive + "\\data" },
            { "--data", "/srv/tq", drive + "\\srv\\tq" },
            { "--data", "rel/data", "C:\\Users\\Ann\\Work\\rel\\data" },
            { "--data", "rel\\data", "C:\\Users\\Ann\\Work\\rel\\data" },
            { "--data", "~/x", "C:\\Users\\Ann\\Work\\~\\x" },
            { "--shot", "C:\\Shots\\a.png", "C:\\Shots\\a.png" },
            { "--shot", "\\\\server\\share\\a.png", "\\\\server\\share\\a.png" },
            { "--shot", "shots/a.png", "C:\\Users\\Ann\\Work\\shots\\a.png" },
            { "--shot", "..\\a.png", "C:\\Users\\Ann\\a.png" },
            { "--shot", "~\\a.png", "C:\\Users\\Ann\\Work\\~\\a.png" },
            { "--home", "E:\\Profiles\\Ann", "E:\\Profiles\\Ann" },
            { "--home", "h", "C:\\Users\\Ann\\Work\\h" },
        });

    // The same folder in other letters is the same folder.
    EXPECT_EQ (makeLaunchOptions ({ "--home", "c:\\USERS\\ann" }, work).homeFolder, juce::File ("C:\\Users\\Ann"));
    EXPECT_EQ (makeLaunchOptions ({ "--data", "Data" }, juce::File ("c:\\users\\ann\\work")).dataFolder,
        work.getChildFile ("data"));
}
