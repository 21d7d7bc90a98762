#pragma once

#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One framework set-up with the program's look for every benchmark, made at first use
// and ended last, after everything the benchmarks keep.
namespace t0rv4::bench
{
struct Gui
{
    juce::ScopedJuceInitialiser_GUI juce;
    Look look;
    Gui () { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~Gui () { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

inline Gui& gui ()
{
    static Gui instance;
    return instance;
}
} // namespace t0rv4::bench
