/*
 * Unit tests of computeMainLayout and its helper functions, run with no window. layoutFor fills a
 * MainLayoutInput with the size and banner flags, and each test compares the rectangles with exact
 * pixel values. Together they pin down the header buttons laid right to left and the filter row
 * split between filter buttons and a search, sort and categories group. They also fix where
 * content, banner and footer sit and which tabs take room. Finally they check that tiny sizes
 * clamp to zero instead of going negative.
 */
#include "ui/MainLayout.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
using R = juce::Rectangle<int>;

MainLayout layoutFor (int width, int height, bool banner = false, bool bannerButton = false)
{
    // Other inputs keep their defaults, under which the tests below see all three filters and the
    // categories button.
    MainLayoutInput in;
    in.width = width;
    in.height = height;
    in.bannerShown = banner;
    in.bannerButtonVisible = bannerButton;
    return computeMainLayout (in);
}
} // namespace

TEST (MainLayout, FilterWidthFollowsTheWindowWithinItsLimits)
{
    const struct
    {
        int width, expected;
    } cases[] = { { 800, 76 }, { 950, 76 }, { 1000, 76 }, { 1003, 77 }, { 1100, 109 }, { 1108, 112 }, { 1500, 112 } };
    for (auto& c : cases)
        EXPECT_EQ (filterButtonWidth (c.width), c.expected) << "W = " << c.width;
}

TEST (MainLayout, HeaderButtonsKeepTheirFullWidthAtTheSmallestWindow)
{
    const auto at950 = layoutFor (950, 600);
    // Laid out right to left from W - 16 with 7 px between buttons: account ends at 934 = 950 -
    // 16, refresh at 829 = 836 - 7, and so on down to UPDATE ALL at 360.
    EXPECT_EQ (at950.account, R (836, 22, 98, 34));
    EXPECT_EQ (at950.refresh, R (741, 22, 88, 34));
    EXPECT_EQ (at950.openFolder, R (622, 22, 112, 34));
    EXPECT_EQ (at950.folders, R (519, 22, 96, 34));
    EXPECT_EQ (at950.updateAll, R (360, 22, 152, 34));
    EXPECT_EQ (at950.filters[0], R (226, 84, 76, 40));

    // A row too narrow for a button: the button stays full width, centred on what is left of its slice.
    const auto narrow = layoutFor (400, 600);
    EXPECT_EQ (narrow.account.getWidth (), 98);
    EXPECT_EQ (narrow.updateAll.getWidth (), 152);
    EXPECT_EQ (narrow.updateAll.getCentreX (), 226);
}

TEST (MainLayout, FilterRowSplitsBetweenFiltersAndControlGroup)
{
    const auto l = layoutFor (1120, 740);
    EXPECT_EQ (l.filters[0], R (226, 84, 112, 40));
    EXPECT_EQ (l.filters[1], R (342, 84, 112, 40));
    EXPECT_EQ (l.filters[2], R (458, 84, 112, 40));
    // R = 1104 - 582 = 522; the group takes min(522, 540, 471).
    EXPECT_EQ (l.categories, R (954, 84, 150, 40));
    EXPECT_EQ (l.sort, R (821, 84, 126, 40));
    EXPECT_EQ (l.search, R (633, 84, 181, 40));

    // Project Files: UPDATES and CATEGORIES hidden, the sort button moves to the right end.
    MainLayoutInput in;
    in.width = 1120;
    in.height = 740;
    in.filterVisible = { true, true, false };
    in.categoriesVisible = false;
    const auto p = computeMainLayout (in);
    EXPECT_TRUE (p.filters[2].isEmpty ());
    EXPECT_TRUE (p.categories.isEmpty ());
    // Without categories the sort button takes the right end, 978 + 126 = 1104.
    EXPECT_EQ (p.sort, R (978, 84, 126, 40));
    // After two filters: 226 + 2 * (112 + 4) + 8 = 466; R = 638; group = min(638, 540, 529) = 529.
    EXPECT_EQ (p.search, R (575, 84, 396, 40));
}

TEST (MainLayout, ContentWithAndWithoutBanner)
{
    const int W = 1120, H = 740;
    const auto plain = layoutFor (W, H);
    // The viewport starts 12 px right of the 210 px sidebar and 12 px below contentTop. It ends at
    // 700, 4 px above the footer.
    EXPECT_EQ (plain.contentTop, 130);
    EXPECT_EQ (plain.footerArea, R (210, H - 36, W - 210, 36));
    EXPECT_TRUE (plain.bannerArea.isEmpty ());
    EXPECT_TRUE (plain.bannerButton.isEmpty ());
    EXPECT_EQ (plain.viewport, R (222, 142, W - 234, H - 182));

    const auto banner = layoutFor (W, H, true, true);
    // The banner starts 14 px below contentTop and pushes the viewport down 54 px, to 196. Its 120
    // px button sits 8 px from the banner's right edge, centred vertically at 144 + (36 - 30) / 2
    // = 147.
    EXPECT_EQ (banner.bannerArea, R (222, 144, W - 234, 36));
    EXPECT_EQ (banner.bannerButton, R (222 + W - 234 - 8 - 120, 147, 120, 30));
    EXPECT_EQ (banner.viewport, R (222, 196, W - 234, H - 236));

    EXPECT_TRUE (layoutFor (W, H, true, false).bannerButton.isEmpty ());
}

TEST (MainLayout, BannerTextLeavesRoomForItsButton)
{
    const R area (222, 144, 886, 36);
    // The text is inset 16 px on each side, and the button takes a further 140 px: 854 - 140 =
    // 714. A 100 px area with a button leaves a width of 0, not a negative one.
    EXPECT_EQ (bannerTextArea (area, false), R (238, 144, 854, 36));
    EXPECT_EQ (bannerTextArea (area, true), R (238, 144, 714, 36));
    EXPECT_EQ (bannerTextArea (R (0, 0, 100, 10), true).getWidth (), 0);
}

TEST (MainLayout, HiddenTabsTakeNoPlace)
{
    MainLayoutInput in;
    in.width = 1120;
    in.height = 740;
    in.tabVisible = { true, true, false, true };
    const auto l = computeMainLayout (in);
    // Tabs step 48 px from 124. The hidden third tab takes no step, so the fourth sits at 220.
    EXPECT_EQ (l.tabs[0], R (10, 124, 190, 42));
    EXPECT_EQ (l.tabs[1], R (10, 172, 190, 42));
    EXPECT_TRUE (l.tabs[2].isEmpty ());
    EXPECT_EQ (l.tabs[3], R (10, 220, 190, 42));
    EXPECT_EQ (l.tokenStore, R (20, 740 - 51, 170, 30));
}

TEST (MainLayout, TinySizesGiveNoNegativeAreas)
{
    const auto l = layoutFor (120, 100, true, true);
    for (auto r : { l.viewport, l.footerArea, l.bannerArea, l.search, l.sort, l.categories })
    {
        EXPECT_GE (r.getWidth (), 0);
        EXPECT_GE (r.getHeight (), 0);
    }
}

TEST (MainLayout, EmptyHintSitsBelowTheMessage)
{
    // The hint is inset 40 px on each side and starts 28 px below the area's middle: 142 + 558 / 2
    // + 28 = 449. On a 50 by 20 area both width and height clamp to 0.
    EXPECT_EQ (emptyHintArea (R (222, 142, 886, 558)), R (262, 142 + 279 + 28, 806, 558 - 279 - 28));
    EXPECT_EQ (emptyHintArea (R (0, 0, 50, 20)), R (40, 38, 0, 0));
}
