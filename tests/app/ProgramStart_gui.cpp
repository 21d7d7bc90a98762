#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (ProgramStart, StartsPaintsAndQuitsUnderTheTestDisplay)
{
    test::TempFolder home;
    const auto shot = home.child ("shot.png");
    const auto result = test::runProcess ({ test::programFile().getFullPathName(), "--shot", shot.getFullPathName() },
                                          test::programEnvironment (home), 60000);
    ASSERT_FALSE (result.timedOut) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    EXPECT_GT (image.getWidth(), 0);
}

TEST (ProgramStart, SecondStartEndsAndLeavesTheFirstRunning)
{
    test::TempFolder home;
    const auto env = test::programEnvironment (home);
    test::BackgroundProcess first ({ test::programFile().getFullPathName() }, env);
    juce::Thread::sleep (1500);
    ASSERT_TRUE (first.isRunning());

    const auto second = test::runProcess ({ test::programFile().getFullPathName(), "--tab", "Themes" }, env, 30000);
    EXPECT_FALSE (second.timedOut);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (first.isRunning());
}
