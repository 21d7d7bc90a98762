#pragma once

#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

// The path options of the command line, checked against a table of each system's
// own path forms (LaunchOptionsTests_linux.cpp, LaunchOptionsTests_windows.cpp).
namespace t0rv4::test
{
struct LaunchPathCase
{
    const char* option; // "--data", "--shot" or "--home"
    juce::String value;
    juce::String path; // the full path it must give
};

inline void expectLaunchPaths (const juce::File& work, std::initializer_list<LaunchPathCase> cases)
{
    for (const auto& c : cases)
    {
        const auto options = makeLaunchOptions ({ c.option, c.value }, work);
        const juce::String option (c.option);
        const auto& file = option == "--data" ? options.dataFolder
            : option == "--shot"              ? options.screenshotFile
                                              : options.homeFolder;
        EXPECT_EQ (file.getFullPathName (), c.path) << c.option << " " << c.value;
    }
}
} // namespace t0rv4::test
