/*
 * Unit tests for the command-line layer: splitting a raw command line into arguments, looking up
 * option values, building launch options against a working folder, and two text rules, one for
 * absolute data paths and one for letting a second instance run. Each test compares results with
 * fixed tables or expected values, and none starts the program or needs a display. Path forms that
 * only one system reads as absolute are checked by the per-system files through expectLaunchPaths.
 */
#include "BuildConfig.h"
#include "app/App.h"
#include "app/LaunchOptions.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (CommandLine, SplitsQuotesAndDropsEmptyTokens)
{
    struct Case
    {
        const char* commandLine;
        std::vector<const char*> arguments;
    };
    // Double quotes keep spaces inside a token, whether they open it or sit in its middle, but
    // only a quote that opens a token is removed, together with one of either kind that ends it.
    // So a"b c"d stays whole with its quotes and 'mixed" gives mixed, while close" and b' keep
    // their trailing quote. Single quotes never hold spaces together, tab, CR and LF separate like
    // spaces, and tokens left empty are dropped.
    const Case cases[] = {
        { "", {} },
        { "   \t\r\n ", {} },
        { "--tab themes", { "--tab", "themes" } },
        { "--data\t\"C:\\My Data\"\r\n--updated", { "--data", "C:\\My Data", "--updated" } },
        { "'--preview'", { "--preview" } },
        { "\"--shot\" 'a b'", { "--shot", "a", "b'" } }, // single quotes do not hold a run together
        { "\"\" \" \" x", { "x" } },
        { "\"open", { "open" } },
        { "close\"", { "close\"" } },
        { "'mixed\"", { "mixed" } },
        { "a\"b c\"d", { "a\"b c\"d" } },
    };

    for (const auto& c : cases)
    {
        // Copying the C strings into a StringArray lets EXPECT_EQ compare whole arrays; the raw
        // line is printed on failure to name the case.
        juce::StringArray expected;
        for (auto* a : c.arguments)
            expected.add (a);
        EXPECT_EQ (splitCommandLine (c.commandLine), expected) << c.commandLine;
    }
}

TEST (CommandLine, FindOptionValue)
{
    // The first match wins and its value is the next argument whatever it looks like, so --tab
    // yields "--catalog" and the second --catalog with y is never read. A flag in last place, a
    // name differing only in case, and an absent option all yield an empty string.
    const juce::StringArray arguments { "--tab", "--catalog", "x", "--catalog", "y", "--install" };
    EXPECT_EQ (findOptionValue (arguments, "--catalog"), "x");
    EXPECT_EQ (findOptionValue (arguments, "--tab"), "--catalog");
    EXPECT_EQ (findOptionValue (arguments, "--install"), "");
    EXPECT_EQ (findOptionValue (arguments, "--CATALOG"), "");
    EXPECT_EQ (findOptionValue (arguments, "--data"), "");
}

TEST (CommandLine, LaunchOptions)
{
    // Absolute paths in this system's own form; tests/app/LaunchOptionsTests_<system>.cpp
    // hold the forms that only one system reads as absolute.
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tq-work");
    // These sibling paths are absolute on every system and must pass through unchanged, unlike the
    // relative h and s.png below, which resolve against work.
    const auto absoluteData = work.getSiblingFile ("tq-data").getFullPathName ();
    const auto absoluteShot = work.getSiblingFile ("tq-shot.png").getFullPathName ();
    const auto home = platform::specialFolder (platform::Folder::userProfile);
    const auto defaultData = platform::specialFolder (platform::Folder::appData).getChildFile ("Tessaly Quillon");

    // With no arguments every field falls back: the built-in catalogue address is the server URL
    // plus the products path, home is the user profile, data is the Tessaly Quillon folder under
    // app data, the screenshot file is empty and both flags are off.
    const auto plain = makeLaunchOptions ({}, work);
    EXPECT_EQ (plain.catalogueUrl, juce::String (build::serverUrl) + "/api/v1/index.php/products");
    EXPECT_EQ (plain.catalogueUrl, builtInCatalogueUrl ());
    EXPECT_EQ (plain.homeFolder, home);
    EXPECT_EQ (plain.dataFolder, defaultData);
    EXPECT_EQ (plain.screenshotFile, juce::File ());
    EXPECT_TRUE (plain.startTab.isEmpty () && plain.installIds.isEmpty () && plain.arguments.isEmpty ());
    EXPECT_FALSE (plain.updated || plain.preview);

    // --unknown sets nothing but, like every other argument, is kept in arguments, which must
    // equal the list as given.
    const juce::StringArray all { "--catalog", "https://example.test/c.json", "--home", "h", "--data", absoluteData,
        "--shot", "s.png", "--tab", "themes-updates", "--install", "a, b", "--updated", "--preview", "--unknown" };
    const auto options = makeLaunchOptions (all, work);
    EXPECT_EQ (options.catalogueUrl, "https://example.test/c.json");
    EXPECT_EQ (options.homeFolder, work.getChildFile ("h"));
    EXPECT_EQ (options.dataFolder, juce::File (absoluteData));
    EXPECT_EQ (options.screenshotFile, work.getChildFile ("s.png"));
    EXPECT_EQ (options.startTab, "themes-updates");
    EXPECT_EQ (options.installIds, "a, b");
    EXPECT_EQ (options.arguments, all);
    EXPECT_TRUE (options.updated && options.preview);

    // Values missing at the end, and whole-argument matching of the flags.
    const auto ends = makeLaunchOptions ({ "--updated-now", "--shot", absoluteShot, "--catalog" }, work);
    // --catalog in last place has no value, so the built-in address stays; --updated-now is not
    // --updated as a whole argument, so the flag stays off.
    EXPECT_EQ (ends.catalogueUrl, builtInCatalogueUrl ());
    EXPECT_EQ (ends.screenshotFile, juce::File (absoluteShot));
    EXPECT_FALSE (ends.updated);
    EXPECT_EQ (makeLaunchOptions ({ "--tab" }, work).startTab, "");
    EXPECT_EQ (makeLaunchOptions ({ "--install" }, work).installIds, "");
    // An empty value falls back to the default instead of resolving to the working folder, and the
    // stray x after it is ignored.
    EXPECT_EQ (makeLaunchOptions ({ "--data", "", "x" }, work).dataFolder, defaultData);
    EXPECT_EQ (makeLaunchOptions ({ "--home", "" }, work).homeFolder, home);
}

TEST (CommandLine, DataFolderRule)
{
    // The text rule is the same everywhere; which of these paths the system can
    // open is up to tests/app/LaunchOptionsTests_<system>.cpp.
    struct Case
    {
        const char* value;
        bool absolute;
    };
    // Slash, double backslash, single backslash and a drive letter, even a bare "d:", count as
    // absolute; ~ is not expanded, so ~/data is relative, and an empty value is not absolute.
    const Case cases[] = {
        { "/srv/tq", true },
        { "\\\\server\\share", true },
        { "\\data", true },
        { "C:\\Data", true },
        { "d:", true },
        { "data", false },
        { "./data", false },
        { "~/data", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isAbsoluteDataPath (c.value), c.absolute) << c.value;
}

TEST (CommandLine, SecondInstanceRule)
{
    // A bare --elevated is refused while --elevated-copy inside a quoted token is allowed, so the
    // matched text for elevation is longer than the bare flag; matching is case-sensitive, so
    // --UPDATED is refused.
    const struct
    {
        const char* raw;
        bool allowed;
    } cases[] = {
        { "", false },
        { "--tab themes", false },
        { "--updated", true },
        { "--updated-by-hand", true }, // a plain substring test, unlike the "updated" flag
        { "\"x--elevated-copyY\" a b", true },
        { "--elevated", false },
        { "--UPDATED", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (allowsSecondInstance (c.raw), c.allowed) << c.raw;
}
