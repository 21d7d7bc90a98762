#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The library window's geometry as a function of its size and of which controls
// show, so that it can be checked without a window.
namespace t0rv4
{
struct MainLayoutInput
{
    int width = 0;
    int height = 0;
    std::array<bool, 4> tabVisible { true, true, true, true }; // PLUGINS, APPLICATIONS, THEMES, PROJECT FILES
    std::array<bool, 3> filterVisible { true, true, true }; // ALL, INSTALLED, UPDATES
    bool categoriesVisible = true;
    bool bannerShown = false; // the banner has text
    bool bannerButtonVisible = false;
};

struct MainLayout
{
    std::array<juce::Rectangle<int>, 4> tabs; // empty for hidden tabs
    juce::Rectangle<int> tokenStore;

    // Header row, right to left.
    juce::Rectangle<int> account, refresh, openFolder, folders, updateAll;

    // Filter row.
    std::array<juce::Rectangle<int>, 3> filters; // empty for hidden filters
    juce::Rectangle<int> search, sort, categories;

    int contentTop = 0;
    juce::Rectangle<int> footerArea;
    juce::Rectangle<int> bannerArea; // empty without a banner
    juce::Rectangle<int> bannerButton; // empty unless the banner and its button show
    juce::Rectangle<int> viewport;
};

/** The width of each filter button: (W - 772) / 3, held to 76..112. */
int filterButtonWidth (int width);

MainLayout computeMainLayout (const MainLayoutInput&);

/** Where the banner's text goes inside the banner area; 140 px shorter while the
    banner's button shows. */
juce::Rectangle<int> bannerTextArea (juce::Rectangle<int> bannerArea, bool bannerButtonVisible);

/** Where the hint under an empty list goes inside the viewport's bounds. */
juce::Rectangle<int> emptyHintArea (juce::Rectangle<int> viewportBounds);
} // namespace t0rv4
