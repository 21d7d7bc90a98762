#pragma once

#include <juce_core/juce_core.h>

namespace t0rv4
{
/** The start options, built once from the command line and copied by value. */
struct LaunchOptions
{
    juce::String catalogueUrl;
    juce::File homeFolder;
    juce::File dataFolder;
    juce::File screenshotFile; // an empty path when no screenshot is asked for
    juce::String startTab;
    juce::String installIds; // product ids separated by commas
    juce::StringArray arguments;
    bool updated = false;
    bool preview = false;
};

/** The argument list of a raw command line: split at blanks, tabs and line ends (a
    double-quoted run stays together), one pair of surrounding quotes removed, empty
    and blank tokens dropped. */
juce::StringArray splitCommandLine (const juce::String& commandLine);

/** The argument after the first one that equals the option exactly; empty when the
    option is missing or last. */
juce::String findOptionValue (const juce::StringArray& arguments, const juce::String& option);

/** The catalogue address built into the program. */
juce::String builtInCatalogueUrl ();

/** "Tessaly Quillon" in the user's roaming application-data folder. */
juce::File defaultDataFolder ();

/** True for a "--data" value that names an absolute path: it begins with a slash or a
    backslash, or its second character is a colon. */
bool isAbsoluteDataPath (const juce::String& value);

/** Builds the start options from the argument list; relative paths are taken from
    the given working folder. */
LaunchOptions makeLaunchOptions (
    const juce::StringArray& arguments, const juce::File& workingFolder = juce::File::getCurrentWorkingDirectory ());
} // namespace t0rv4
