#include "install/FileOperations.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shellapi.h>
#endif

// Every test executable runs with JUCE's message manager in place, so tests can
// create components and pump the message loop.
int main (int argc, char** argv)
{
    // Code under test that asks for elevation starts the running executable again:
    // a test executable then does the elevated operation as the program would.
    juce::StringArray arguments;
#if JUCE_WINDOWS
    // argv is in the ANSI code page there; the wide command line keeps every path intact.
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (wide[i]));
        LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
#endif
    if (arguments.joinIntoString (" ").contains ("--elevated-"))
        return t0rv4::elevatedExitCode (t0rv4::handleElevatedCommand (arguments));

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
