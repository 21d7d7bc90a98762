/*
 * Tests the rules that place catalogue products on library pages, label and search them, filter
 * and order their cards, and lay out the card grid. The product helper copies the id into the
 * name. The key helper turns a date string into a time through productTime. orderOf runs the
 * comparator under std::stable_sort, so keys that compare equal keep their input order, and
 * several expected index lists depend on that. The settings tests check that stored strings map
 * back to the same enum values and that unknown strings fall back.
 */
#include "ui/GridRules.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace t0rv4;

namespace
{
CatalogProduct product (
    const juce::String& id, const juce::String& kind = "plugin", const juce::String& category = "synth")
{
    CatalogProduct p;
    p.id = id;
    p.name = id;
    p.kind = kind;
    p.category = category;
    return p;
}

CardOrderKey key (bool enabled, int downloads, const juce::String& name, const juce::String& date)
{
    return { enabled, downloads, name, productTime (date) };
}

// The stable order the grid gives the keys, as indices into the input.
std::vector<int> orderOf (const std::vector<CardOrderKey>& keys, SortMode mode)
{
    std::vector<int> order (keys.size ());
    for (size_t i = 0; i < order.size (); ++i)
        order[i] = (int)i;
    // A stable sort keeps equal keys in input order, which the tie cases in CardOrder rely on.
    std::stable_sort (order.begin (), order.end (),
        [&] (int a, int b) { return cardKeyComesBefore (keys[(size_t)a], keys[(size_t)b], mode); });
    return order;
}
} // namespace

TEST (GridRules, PagesByKind)
{
    // Kind matching is case-sensitive, so "Theme" falls to Plugins like an unknown or empty kind.
    // Both app and daw map to Applications, and web products stay on the Plugins page.
    const struct
    {
        const char* kind;
        LibrarySection section;
    } cases[] = { { "project", LibrarySection::ProjectFiles }, { "theme", LibrarySection::Themes },
        { "app", LibrarySection::Applications }, { "daw", LibrarySection::Applications },
        { "web", LibrarySection::Plugins }, { "plugin", LibrarySection::Plugins }, { "Theme", LibrarySection::Plugins },
        { "", LibrarySection::Plugins } };
    for (auto& c : cases)
        EXPECT_EQ (librarySection (product ("x", c.kind)), c.section) << c.kind;
}

TEST (GridRules, CategoryLabelsInRuleOrder)
{
    const struct
    {
        const char* category;
        const char* label;
    } cases[] = { { "Synth", "INSTRUMENTS" }, { "drum synth", "INSTRUMENTS" }, { "Drum-Machine", "DRUMS" },
        { "sampler", "DRUMS" }, { " FX ", "EFFECTS" }, { "fx chain", "FX CHAIN" }, { "Effects", "EFFECTS" },
        { "remix master", "MIXING" }, { "Mastering", "MASTERING" }, { "vocal_tuning", "VOCAL TOOLS" },
        { "Analyzer", "ANALYSIS" }, { "loudness meter", "ANALYSIS" }, { "EQ", "UTILITY" }, { "eq-band", "EQ BAND" },
        { "Dynamics", "UTILITY" }, { "lo_fi", "LO FI" }, { "   ", "OTHER" }, { "", "OTHER" } };
    for (auto& c : cases)
        EXPECT_EQ (categoryLabelFor (product ("x", "plugin", c.category)), juce::String (c.label)) << c.category;

    // A web product's label comes from its kind, whatever its category.
    EXPECT_EQ (categoryLabelFor (product ("x", "web", "synth")), "WEB BROWSER");
}

TEST (GridRules, SearchNeedsEveryWord)
{
    auto p = product ("aurum-comp");
    p.name = "Aurum Comp";
    p.description = "A smooth EQ and compressor";
    p.tags = { "Vintage", "bus" };

    // Words split on runs of whitespace, drop empty pieces and keep their case.
    EXPECT_EQ (searchWords ("  eq  COMP "), juce::StringArray ({ "eq", "COMP" }));
    EXPECT_TRUE (searchWords ("   ").isEmpty ());

    const struct
    {
        const char* search;
        bool matches;
    } cases[] = { { "", true }, { "eq  COMP", true }, { "aurum-c", true }, { "vintage", true }, { "VINTAGE bus", true },
        { "vint", false }, { "eq synth", false }, { "smooth compressor", true } };
    for (auto& c : cases)
        EXPECT_EQ (matchesSearch (p, searchWords (c.search)), c.matches) << c.search;
}

TEST (GridRules, CategoryAndFilterRules)
{
    auto web = product ("cloud", "web");
    auto drums = product ("grain", "plugin", "drums");
    // On the Plugins page a web product fails any named category but passes when no category is
    // chosen.
    EXPECT_FALSE (passesCategory (web, LibrarySection::Plugins, "DRUMS"));
    EXPECT_TRUE (passesCategory (drums, LibrarySection::Plugins, "DRUMS"));
    EXPECT_TRUE (passesCategory (web, LibrarySection::Plugins, ""));
    // The category narrows the Plugins page only.
    EXPECT_TRUE (passesCategory (product ("a", "app"), LibrarySection::Applications, "DRUMS"));

    // The arguments are the filter, whether the product is installed and whether an update exists.
    // Installed needs the first flag, and Updates needs both.
    EXPECT_TRUE (passesFilter (ListFilter::All, false, false));
    EXPECT_FALSE (passesFilter (ListFilter::Installed, false, true));
    EXPECT_TRUE (passesFilter (ListFilter::Installed, true, false));
    EXPECT_FALSE (passesFilter (ListFilter::Updates, true, false));
    EXPECT_TRUE (passesFilter (ListFilter::Updates, true, true));
}

TEST (GridRules, CardOrder)
{
    // A to Z: natural order ignoring case; a disabled card goes after all enabled ones.
    const std::vector<CardOrderKey> names { key (true, 0, "Synth 10", ""), key (false, 0, "Aaa", ""),
        key (true, 0, "synth 2", ""), key (true, 0, "Beta", "") };
    // Expected order is Beta, synth 2, Synth 10 (2 sorts before 10 by number), then the disabled
    // Aaa.
    EXPECT_EQ (orderOf (names, SortMode::AToZ), (std::vector<int> { 3, 2, 0, 1 }));

    // Most downloaded; equal counts fall back to the newer date; equal dates keep catalogue order.
    const std::vector<CardOrderKey> counts { key (true, 5, "a", "2024-01-01"), key (true, 9, "b", "2023-01-01"),
        key (true, 5, "c", "2024-06-01"), key (true, 5, "d", "2024-01-01") };
    // b leads with 9 downloads. Among the counts of 5, c has the newest date, and a comes before d
    // only because of input order.
    EXPECT_EQ (orderOf (counts, SortMode::MostDownloaded), (std::vector<int> { 1, 2, 0, 3 }));

    // Newest: unreadable and empty dates count as time 0.
    const std::vector<CardOrderKey> dates { key (true, 0, "a", ""), key (true, 0, "b", "2024-02-03T10:00:00Z"),
        key (true, 0, "c", "yesterday"), key (true, 0, "d", "2023-12-31") };
    // b and d carry real dates. The empty and the unreadable dates both read as 0, so a and c tie
    // and keep input order.
    EXPECT_EQ (orderOf (dates, SortMode::Newest), (std::vector<int> { 1, 3, 0, 2 }));
    EXPECT_EQ (productTime ("yesterday"), 0);
}

TEST (GridRules, UpdatesCountOnlyForInstalledProductsWithKnownVersions)
{
    auto p = product ("x");
    p.latestVersion = "2.0";
    const juce::StringArray paths { "/x.vst3" };
    // An update needs installed paths, a non-empty installed version below latestVersion, and a
    // kind other than web or project. So 1.9 under 2.0 counts, and 2.1 does not.
    EXPECT_TRUE (hasUpdate (p, paths, "1.9"));
    EXPECT_FALSE (hasUpdate (p, paths, "2.1"));
    EXPECT_FALSE (hasUpdate (p, paths, ""));
    EXPECT_FALSE (hasUpdate (p, {}, "1.9"));
    EXPECT_FALSE (hasUpdate (product ("w", "web"), paths, "0.1"));
    auto project = product ("p", "project");
    project.latestVersion = "2.0";
    EXPECT_FALSE (hasUpdate (project, paths, "1.0"));
}

TEST (GridRules, GridGeometry)
{
    const struct
    {
        int width, columns, cardWidth;
    } cases[] = { { 552, 2, 270 }, { 900, 3, 292 }, { 200, 1, 200 }, { 0, 1, 1 }, { 270, 1, 270 }, { 281, 1, 281 } };
    for (auto& c : cases)
    {
        const auto g = gridGeometry (c.width);
        EXPECT_EQ (g.columns, c.columns) << c.width;
        EXPECT_EQ (g.cardWidth, c.cardWidth) << c.width;
    }

    const auto three = gridGeometry (900);
    // Cards are 302 high with 12-pixel gaps on both axes. The second card starts at 292 + 12 =
    // 304, and the fourth wraps to y = 302 + 12 = 314.
    EXPECT_EQ (three.cardBounds (0), juce::Rectangle<int> (0, 0, 292, 302));
    EXPECT_EQ (three.cardBounds (1).getX (), 304);
    EXPECT_EQ (three.cardBounds (2).getX (), 608);
    EXPECT_EQ (three.cardBounds (3), juce::Rectangle<int> (0, 314, 292, 302));
    // The height counts whole rows with no trailing gap. 5 or 6 cards need 2 rows: 2 * 302 + 12 =
    // 616. 7 cards need 3 rows: 3 * 302 + 2 * 12 = 930. No cards still give 1.
    EXPECT_EQ (three.containerHeight (5), 616);
    EXPECT_EQ (three.containerHeight (6), 616);
    EXPECT_EQ (three.containerHeight (7), 930);
    EXPECT_EQ (three.containerHeight (0), 1);
}

TEST (GridRules, SettingsStartTabsAndCaptions)
{
    EXPECT_EQ (sectionFromSetting ("daw"), LibrarySection::Applications);
    EXPECT_EQ (sectionFromSetting ("themes"), LibrarySection::Themes);
    EXPECT_EQ (sectionFromSetting ("projects"), LibrarySection::ProjectFiles);
    // Stored section values are case-sensitive, and an unknown one falls back to Plugins.
    EXPECT_EQ (sectionFromSetting ("Themes"), LibrarySection::Plugins);
    for (auto s :
        { LibrarySection::Plugins, LibrarySection::Applications, LibrarySection::Themes, LibrarySection::ProjectFiles })
        EXPECT_EQ (sectionFromSetting (sectionSettingValue (s)), s);
    for (auto m : { SortMode::Newest, SortMode::MostDownloaded, SortMode::AToZ })
        EXPECT_EQ (sortFromSetting (sortSettingValue (m)), m);
    EXPECT_EQ (sortFromSetting ("bogus"), SortMode::Newest);

    // Start tabs: case-sensitive prefixes for the page, suffixes for the filter.
    EXPECT_EQ (sectionFromStartTab ("themes-updates"), LibrarySection::Themes);
    EXPECT_EQ (filterFromStartTab ("themes-updates"), ListFilter::Updates);
    EXPECT_EQ (sectionFromStartTab ("tools"), LibrarySection::Applications);
    EXPECT_EQ (sectionFromStartTab ("daw-installed"), LibrarySection::Applications);
    EXPECT_EQ (filterFromStartTab ("daw-installed"), ListFilter::Installed);
    EXPECT_EQ (sectionFromStartTab ("projects"), LibrarySection::ProjectFiles);
    // A start tab with no known prefix gives no section at all, unlike the setting readers, which
    // fall back to a default.
    EXPECT_FALSE (sectionFromStartTab ("Themes").has_value ());
    EXPECT_EQ (filterFromStartTab ("UPDATES"), ListFilter::All);

    EXPECT_EQ (sortCaption (SortMode::AToZ), "SORT: A - Z");
    EXPECT_EQ (sortCaption (SortMode::MostDownloaded), "SORT: MOST DOWNLOADED");
    EXPECT_EQ (categoriesCaption (""), "CATEGORIES: ALL");
    EXPECT_EQ (categoriesCaption ("DRUMS"), "CATEGORIES: DRUMS");
    // A zero count adds no bracketed number.
    EXPECT_EQ (sectionTabCaption (LibrarySection::Themes, 0), "THEMES");
    EXPECT_EQ (sectionTabCaption (LibrarySection::ProjectFiles, 2), "PROJECT FILES (2)");
}
