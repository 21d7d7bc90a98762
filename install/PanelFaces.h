#pragma once

#include "ui/Look.h"

// The look's embedded faces for the install half's panels, with the framework's
// default face while no look exists.
namespace t0rv4
{
inline juce::Font panelSans (float height, int weight)
{
    return currentLook != nullptr ? currentLook->sansFont (height, weight) : juce::Font (height);
}

inline juce::Font panelMono (float height, int weight)
{
    return currentLook != nullptr ? currentLook->monoFont (height, weight) : juce::Font (height);
}
} // namespace t0rv4
