#pragma once

#include "app/LaunchOptions.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace t0rv4
{
/** Holds the main window's place until the library window exists: it paints the
    page background and the sidebar heading, and takes the "--shot" screenshot. */
class StandInMainComponent : public juce::Component, private juce::Timer
{
public:
    StandInMainComponent (const LaunchOptions& options, juce::PropertiesFile* settings);
    ~StandInMainComponent () override;

    void paint (juce::Graphics&) override;

    /** No product card exists yet, so none is ever busy. */
    bool isAnyCardBusy () const { return false; }

private:
    void timerCallback () override;

    LaunchOptions options;
    juce::PropertiesFile* settings;
    juce::Image logo;
    int shotTicks = 0;
};

/** The program icon, decoded once (empty when it cannot be decoded). */
juce::Image programIcon ();
} // namespace t0rv4
