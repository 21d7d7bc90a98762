/*
 * Computes every rectangle of the library window from its size and from which controls show, with
 * no state kept between calls. Tabs stack down the sidebar, the header row is cut from its right
 * end, and the filter row takes its buttons from the left and a search, sort and categories group
 * from the right. The area below the rows becomes the footer, an optional banner and the viewport.
 * Each width is clamped at zero, so a tiny window gives empty rectangles rather than negative
 * ones.
 */
#include "ui/MainLayout.h"

namespace t0rv4
{
namespace
{
constexpr int sidebarWidth = 210;
constexpr int buttonHeight = 34;

// A button at its full width and the row's height, centred on its slice (which
// may be narrower when the row runs out).
juce::Rectangle<int> centredOn (juce::Rectangle<int> slice, int fullWidth)
{
    return juce::Rectangle<int> (fullWidth, buttonHeight).withCentre (slice.getCentre ());
}
} // namespace

int filterButtonWidth (int width)
{
    // Worked values: width 1000 gives 228 / 3 = 76; width 1200 gives 428 / 3 = 142, held to 112;
    // any width under 1000 stays at 76.
    return juce::jlimit (76, 112, (width - 772) / 3);
}

MainLayout computeMainLayout (const MainLayoutInput& in)
{
    const int W = in.width;
    const int H = in.height;
    MainLayout out;

    int tabY = 124;
    // Only visible tabs take a slot, 48 px apart from y 124, so hiding one moves the later tabs
    // up; a hidden tab keeps an empty rectangle.
    for (size_t i = 0; i < out.tabs.size (); ++i)
    {
        if (!in.tabVisible[i])
            continue;
        out.tabs[i] = { 10, tabY, 190, 42 };
        tabY += 48;
    }
    out.tokenStore = { 20, H - 51, 170, 30 };

    // removeFromRight returns a narrower slice once the row runs out, but centredOn keeps each
    // button's full width, so on a narrow window the leftmost buttons overlap.
    juce::Rectangle<int> header (226, 22, juce::jmax (0, W - 242), buttonHeight);
    out.account = centredOn (header.removeFromRight (98), 98);
    header.removeFromRight (7);
    out.refresh = centredOn (header.removeFromRight (88), 88);
    header.removeFromRight (7);
    out.openFolder = centredOn (header.removeFromRight (112), 112);
    header.removeFromRight (7);
    out.folders = centredOn (header.removeFromRight (96), 96);
    header.removeFromRight (7);
    out.updateAll = centredOn (header.removeFromRight (152), 152);

    juce::Rectangle<int> filterRow (226, 84, juce::jmax (0, W - 242), 40);
    const int f = filterButtonWidth (W);
    for (size_t i = 0; i < out.filters.size (); ++i)
    {
        if (!in.filterVisible[i])
            continue;
        // Hidden filters take no width and no 4 px gap, so the visible ones stay packed from the
        // left.
        out.filters[i] = filterRow.removeFromLeft (f);
        filterRow.removeFromLeft (4);
    }
    filterRow.removeFromLeft (8);
    const int rest = filterRow.getWidth ();
    // The group is the smallest of what is left, 540, and half of what is left plus 210. For
    // example, rest 600 gives min (600, 540, 510) = 510, and rest 300 gives 300.
    auto group = filterRow.removeFromRight (juce::jmin (rest, 540, rest / 2 + 210));
    if (in.categoriesVisible)
    {
        out.categories = group.removeFromRight (150);
        group.removeFromRight (7);
    }
    out.sort = group.removeFromRight (126);
    group.removeFromRight (7);
    // Search gets whatever the group has left after categories, sort and their 7 px gaps, so it is
    // the one field that shrinks.
    out.search = group;

    out.contentTop = 130;
    juce::Rectangle<int> content (
        sidebarWidth, out.contentTop, juce::jmax (0, W - sidebarWidth), juce::jmax (0, H - out.contentTop));
    // The footer is cut first so that it always sits at the bottom; a banner then only takes
    // height from the viewport.
    out.footerArea = content.removeFromBottom (36);
    content.removeFromTop (8);

    if (in.bannerShown)
    {
        out.bannerArea = content.removeFromTop (48).reduced (12, 6);
        if (in.bannerButtonVisible)
            out.bannerButton = { out.bannerArea.getRight () - 8 - 120, out.bannerArea.getCentreY () - 15, 120, 30 };
        content.removeFromTop (6);
    }

    // Insets of 12 px on the sides and 4 px at the top and bottom; the width and height stay at
    // zero or more.
    out.viewport = { content.getX () + 12, content.getY () + 4, juce::jmax (0, content.getWidth () - 24),
        juce::jmax (0, content.getHeight () - 8) };
    return out;
}

juce::Rectangle<int> bannerTextArea (juce::Rectangle<int> area, bool bannerButtonVisible)
{
    const int buttonRoom = bannerButtonVisible ? 140 : 0;
    // The text is inset 16 px on each side, and a further 140 px is left at the right while the
    // button shows.
    return { area.getX () + 16, area.getY (), juce::jmax (0, juce::jmax (0, area.getWidth () - 32) - buttonRoom),
        juce::jmax (0, area.getHeight ()) };
}

juce::Rectangle<int> emptyHintArea (juce::Rectangle<int> v)
{
    // The hint starts 28 px below the viewport's vertical middle and runs to its bottom, inset 40
    // px on each side.
    const int top = v.getY () + v.getHeight () / 2 + 28;
    return { v.getX () + 40, top, juce::jmax (0, v.getWidth () - 80), juce::jmax (0, v.getBottom () - top) };
}
} // namespace t0rv4
