/*
 * Checks the shared test helpers on Windows by starting this same test executable as a child
 * process. selfAsChild builds a command line that runs exactly one DISABLED_ test, which gtest
 * otherwise skips, so the child tests act as small programs with known output, exit code and
 * duration. The tests cover runProcess output, exit code, environment and timeout,
 * BackgroundProcess waiting, and the LocalServer reached through juce::URL.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace t0rv4;

// The test helpers' Windows side: what the other test folders rely on when they
// run under Wine.
namespace
{
// The filter names a single child test; the extra flag lets gtest run it despite its DISABLED_
// prefix.
juce::StringArray selfAsChild (const juce::String& test)
{
    return { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName (),
        "--gtest_also_run_disabled_tests", "--gtest_filter=WindowsSupportChild.DISABLED_" + test };
}
} // namespace

// Started by the tests below as a program of their own.
TEST (WindowsSupportChild, DISABLED_Prints)
{
    std::printf ("to output %s\n", juce::SystemStats::getEnvironmentVariable ("TQ_TEST_VALUE", "unset").toRawUTF8 ());
    std::fprintf (stderr, "to errors\n");
    std::fflush (nullptr);
    // fflush first so both streams reach the parent; ExitProcess then ends at once with 3, a code
    // gtest itself would not give.
    ExitProcess (3);
}

TEST (WindowsSupportChild, DISABLED_Sleeps)
{
    // Far longer than the 1500 ms limit used below, so only a timeout can end it early.
    Sleep (60000);
}

TEST (WindowsSupport, SourceAndProgramAreFound)
{
    EXPECT_TRUE (test::sourceFolder ().getChildFile ("CMakeLists.txt").existsAsFile ())
        << test::sourceFolder ().getFullPathName ();
    EXPECT_TRUE (test::programFile ().existsAsFile ()) << test::programFile ().getFullPathName ();
    EXPECT_TRUE (test::programFile ().getFileName ().endsWithIgnoreCase (".exe"));
}

TEST (WindowsSupport, ProcessOutputExitCodeAndEnvironment)
{
    // Variable names ignore case on Windows: the extra one replaces any spelling of it.
    const auto result = test::runProcess (selfAsChild ("Prints"), { { "tq_test_value", "with space" } }, 60000);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 3);
    EXPECT_TRUE (result.output.contains ("to output with space")) << result.output;
    EXPECT_TRUE (result.output.contains ("to errors")) << result.output;

    // A program that cannot be started reports -1.
    EXPECT_EQ (test::runProcess ({ "Z:\\nonexistent\\program.exe" }).exitCode, -1);
}

TEST (WindowsSupport, TimeOutStopsTheProcess)
{
    const auto started = juce::Time::getMillisecondCounter ();
    const auto result = test::runProcess (selfAsChild ("Sleeps"), {}, 1500);
    EXPECT_TRUE (result.timedOut);
    EXPECT_EQ (result.exitCode, -1);
    // Well under the child's 60 s sleep, so the child was stopped rather than waited for.
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 20000u);

    test::BackgroundProcess sleeper (selfAsChild ("Sleeps"));
    EXPECT_TRUE (sleeper.isRunning ());
    // -1 means the process was still running when the 200 ms wait ended.
    EXPECT_EQ (sleeper.waitForExit (200), -1);
}

TEST (WindowsSupport, LocalServerAnswersThroughWinINet)
{
    test::LocalServer server;
    ASSERT_GT (server.port (), 0);

    auto stream = juce::URL (server.baseUrl () + "/catalog.json")
                      .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                              .withConnectionTimeoutMs (10000));
    ASSERT_NE (stream, nullptr);
    const auto catalogue = juce::JSON::parse (stream->readEntireStreamAsString ());
    EXPECT_TRUE (catalogue.isObject ());

    const auto seen = server.requests ();
    EXPECT_TRUE (juce::JSON::toString (seen).contains ("/catalog.json")) << juce::JSON::toString (seen);
}
