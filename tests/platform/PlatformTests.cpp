#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (PlatformSystem, UserAndHostNamesAreKnown)
{
    EXPECT_TRUE (platform::userName().isNotEmpty());
    EXPECT_TRUE (platform::physicalHostName().isNotEmpty());
}

TEST (PlatformElevation, ParameterTextQuotesEachArgument)
{
    // Each argument in quotes, escaped so that CommandLineToArgvW gives it back whole:
    // a quote inside cannot end it early, a closing backslash cannot escape the quote.
    const struct { juce::StringArray arguments; const char* expected; } cases[] = {
        { { "--elevated-copy", "C:\\A B\\x.vst3", "D:\\y" }, "\"--elevated-copy\" \"C:\\A B\\x.vst3\" \"D:\\y\" " },
        { { "" }, "\"\" " },
        { { "\"already\"" }, "\"\\\"already\\\"\" " },
        { { "x\" \"--elevated-delete\" \"C:\\Windows" }, "\"x\\\" \\\"--elevated-delete\\\" \\\"C:\\Windows\" " },
        { { "C:\\A B\\" }, "\"C:\\A B\\\\\" " },
        { { "tab\there" }, "\"tab\there\" " },
        { {}, "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (platform::quoteElevatedParameters (c.arguments), juce::String (c.expected)) << c.expected;
}

TEST (PlatformFiles, HardLinkNeverOverwrites)
{
    test::TempFolder folder;
    const auto source = folder.child ("source.zdp");
    const auto existing = folder.child ("existing.zdp");
    source.replaceWithText ("new");
    existing.replaceWithText ("old");

    EXPECT_FALSE (platform::createHardLink (source, existing));
    EXPECT_EQ (existing.loadFileAsString(), "old");

    const auto fresh = folder.child ("fresh.zdp");
    EXPECT_TRUE (platform::createHardLink (source, fresh));
    EXPECT_EQ (fresh.loadFileAsString(), "new");
    EXPECT_FALSE (platform::createHardLink (folder.child ("missing"), folder.child ("other")));
}

TEST (PlatformProcesses, WindowsCommandLineKeepsEveryArgumentIntact)
{
    const struct { juce::StringArray arguments; const char* expected; } cases[] = {
        { { "tar", "-xzf" }, "tar -xzf" },
        { { "prog", "" }, "prog \"\"" },
        { { "C:\\Program Files\\x.exe", "a b" }, "\"C:\\Program Files\\x.exe\" \"a b\"" },
        { { "say \"hi\"" }, "\"say \\\"hi\\\"\"" },
        { { "C:\\A B\\" }, "\"C:\\A B\\\\\"" },          // a closing backslash must not escape the quote
        { { "a\\\\\"b" }, "\"a\\\\\\\\\\\"b\"" },        // backslashes before a quote are doubled, plus one
        { { "C:\\plain\\path" }, "C:\\plain\\path" },      // backslashes elsewhere stay as they are
    };
    for (auto& c : cases)
        EXPECT_EQ (platform::windowsCommandLine (c.arguments), juce::String (c.expected)) << c.expected;
}
