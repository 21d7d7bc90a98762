#include "install/FileOperations.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable runs with JUCE's message manager in place, so tests can
// create components and pump the message loop.
int main (int argc, char** argv)
{
    // Code under test that asks for elevation starts the running executable again:
    // a test executable then does the elevated operation as the program would.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    if (arguments.joinIntoString (" ").contains ("--elevated-"))
        return t0rv4::elevatedExitCode (t0rv4::handleElevatedCommand (arguments));

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
