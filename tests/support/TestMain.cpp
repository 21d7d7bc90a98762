#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable runs with JUCE's message manager in place, so tests can
// create components and pump the message loop.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
