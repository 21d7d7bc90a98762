/*
 * Implements the library grid's rules as plain functions over CatalogProduct and small keys: the
 * page a product belongs to, its category label, the search, category and filter tests, the order
 * of two cards and the grid's geometry. A category filter matches only when it equals a label that
 * categoryLabelFor returns, so the two must agree. The second half maps the enums to and from
 * stored setting strings, start-tab values and captions. Each reader falls back to Plugins, Newest
 * or no page when the text is unknown, so an unrecognised stored value never fails.
 */
#include "ui/GridRules.h"

namespace t0rv4
{
// Kinds are compared exactly and case-sensitively; "web", empty and every unknown kind fall
// through to Plugins.
LibrarySection librarySection (const CatalogProduct& product)
{
    const auto& kind = product.kind;
    if (kind == "project")
        return LibrarySection::ProjectFiles;
    if (kind == "theme")
        return LibrarySection::Themes;
    if (kind == "app" || kind == "daw")
        return LibrarySection::Applications;
    return LibrarySection::Plugins;
}

juce::String categoryLabelFor (const CatalogProduct& product)
{
    if (product.kind == "web")
        return "WEB BROWSER";

    // Trimmed, lower-cased, and hyphens and underscores turned into spaces, so "Drum-Machine"
    // becomes "drum machine" before the tests below.
    const auto c = product.category.trim ().toLowerCase ().replaceCharacter ('-', ' ').replaceCharacter ('_', ' ');
    // The order matters: "drum synth" is an instrument, "remix master" is mixing.
    if (c.contains ("synth") || c.contains ("instrument"))
        return "INSTRUMENTS";
    if (c.contains ("drum") || c.contains ("sampler"))
        return "DRUMS";
    // "fx" must be the whole text, so "multi fx" does not become EFFECTS and ends up as "MULTI
    // FX".
    if (c == "fx" || c.contains ("effect"))
        return "EFFECTS";
    if (c.contains ("mix"))
        return "MIXING";
    // This is reached only when the text holds no "mix", so "mastering" gives MASTERING while "mix
    // master" already gave MIXING.
    if (c.contains ("master"))
        return "MASTERING";
    if (c.contains ("vocal"))
        return "VOCAL TOOLS";
    if (c.contains ("analysis") || c.contains ("analyzer") || c.contains ("meter"))
        return "ANALYSIS";
    if (c.contains ("utility") || c == "eq" || c.contains ("dynamics"))
        return "UTILITY";
    // An unknown category shows as its normalised text in capitals: "lo_fi" becomes "LO FI".
    if (c.isNotEmpty ())
        return c.toUpperCase ();
    return "OTHER";
}

juce::StringArray searchWords (const juce::String& searchText)
{
    juce::StringArray words;
    // Only the space character splits words, and no quote characters group them; runs of spaces
    // leave empty tokens, which the next line drops.
    words.addTokens (searchText.trim (), " ", "");
    words.removeEmptyStrings (false);
    return words;
}

bool matchesSearch (const CatalogProduct& product, const juce::StringArray& words)
{
    // Every word must hit somewhere, and an empty list matches every product. Name, description
    // and id accept substrings, but a tag must equal the word apart from case: "verb" finds a name
    // "Reverb" but not a tag "reverb".
    for (auto& word : words)
    {
        const bool found = product.name.containsIgnoreCase (word) || product.description.containsIgnoreCase (word)
            || product.id.containsIgnoreCase (word) || product.tags.contains (word, true);
        if (!found)
            return false;
    }
    return true;
}

bool passesCategory (const CatalogProduct& product, LibrarySection current, const juce::String& categoryFilter)
{
    // Other pages, and an empty filter, let every card through.
    if (current != LibrarySection::Plugins || categoryFilter.isEmpty ())
        return true;
    return categoryLabelFor (product) == categoryFilter;
}

bool passesFilter (ListFilter filter, bool somethingInstalled, bool updateAvailable)
{
    // All breaks out of the switch to the final return true.
    switch (filter)
    {
    case ListFilter::Installed:
        return somethingInstalled;
    case ListFilter::Updates:
        return updateAvailable;
    case ListFilter::All:
        break;
    }
    return true;
}

juce::int64 productTime (const juce::String& date)
{
    // An empty date gives 0 without parsing, so undated products go last under the newest-first
    // order.
    if (date.isEmpty ())
        return 0;
    return juce::Time::fromISO8601 (date).toMilliseconds ();
}

bool cardKeyComesBefore (const CardOrderKey& a, const CardOrderKey& b, SortMode mode)
{
    // The enabled state is checked before the sort mode, so a disabled card never comes before an
    // enabled one.
    if (a.mainActionEnabled != b.mainActionEnabled)
        return a.mainActionEnabled;

    // Equal counts skip the A-Z test, since the mode is not AToZ, and end at the time comparison.
    if (mode == SortMode::MostDownloaded && a.downloadCount != b.downloadCount)
        return a.downloadCount > b.downloadCount;

    // Natural, case-insensitive order puts "Synth 2" before "Synth 10"; equal names make neither
    // card come first.
    if (mode == SortMode::AToZ)
        return a.name.compareNatural (b.name, false) < 0;

    // Larger times first; this ends both Newest and ties in download count.
    return a.time > b.time;
}

bool hasUpdate (
    const CatalogProduct& product, const juce::StringArray& installedPaths, const juce::String& installedVersion)
{
    // Only a compareVersions result of exactly 1 counts as an update, and only when both version
    // strings are non-empty.
    return !installedPaths.isEmpty () && product.kind != "web" && product.kind != "project"
        && installedVersion.isNotEmpty () && product.latestVersion.isNotEmpty ()
        && compareVersions (product.latestVersion, installedVersion) == 1;
}

//==============================================================================
GridGeometry gridGeometry (int width)
{
    GridGeometry geometry;
    // Counts the 270-pixel cards, each with a 12-pixel gap, that fit: width 1000 gives 1012 / 282
    // = 3 columns. Widths under 270 still give 1.
    geometry.columns = juce::jmax (1, (width + cardGap) / (270 + cardGap));
    // The leftover width is spread over the cards: (1000 - 36 + 12) / 3 = 325 for each card.
    geometry.cardWidth = juce::jmax (1, (width - cardGap * geometry.columns + cardGap) / geometry.columns);
    return geometry;
}

juce::Rectangle<int> GridGeometry::cardBounds (int index) const
{
    // Cards fill rows from left to right: with 3 columns and width 325, card 4 is at row 1, column
    // 1, at x 337 and y 314.
    const int column = index % columns;
    const int row = index / columns;
    return { (cardWidth + cardGap) * column, (cardHeight + cardGap) * row, cardWidth, cardHeight };
}

int GridGeometry::containerHeight (int shownCards) const
{
    // Keeps a non-zero height when no card is shown.
    if (shownCards <= 0)
        return 1;
    // Rounds up: 7 cards in 3 columns give 3 rows and a height of 314 * 2 + 302 = 930, with no gap
    // after the last row.
    const int rows = (shownCards + columns - 1) / columns;
    return juce::jmax (1, (cardHeight + cardGap) * (rows - 1) + cardHeight);
}

//==============================================================================
juce::String sectionSettingValue (LibrarySection section)
{
    // These strings are the ones sectionFromSetting reads back.
    switch (section)
    {
    case LibrarySection::Applications:
        return "daw";
    case LibrarySection::Themes:
        return "themes";
    case LibrarySection::ProjectFiles:
        return "projects";
    case LibrarySection::Plugins:
        break;
    }
    return "plugins";
}

// Empty or unknown values give Plugins.
LibrarySection sectionFromSetting (const juce::String& value)
{
    if (value == "daw")
        return LibrarySection::Applications;
    if (value == "themes")
        return LibrarySection::Themes;
    if (value == "projects")
        return LibrarySection::ProjectFiles;
    return LibrarySection::Plugins;
}

juce::String sortSettingValue (SortMode mode)
{
    switch (mode)
    {
    case SortMode::MostDownloaded:
        return "downloads";
    case SortMode::AToZ:
        return "name";
    case SortMode::Newest:
        break;
    }
    return "newest";
}

// Empty or unknown values give Newest.
SortMode sortFromSetting (const juce::String& value)
{
    if (value == "downloads")
        return SortMode::MostDownloaded;
    if (value == "name")
        return SortMode::AToZ;
    return SortMode::Newest;
}

std::optional<LibrarySection> sectionFromStartTab (const juce::String& startTab)
{
    // Tested as prefixes, so "themes-updates" selects Themes, while "tools" also selects
    // Applications. Any other value, "plugins" included, gives no page.
    if (startTab.startsWith ("daw") || startTab.startsWith ("tools"))
        return LibrarySection::Applications;
    if (startTab.startsWith ("themes"))
        return LibrarySection::Themes;
    if (startTab.startsWith ("projects"))
        return LibrarySection::ProjectFiles;
    return std::nullopt;
}

ListFilter filterFromStartTab (const juce::String& startTab)
{
    // Tested as a suffix, apart from the page prefix: "daw-installed" gives Installed, and
    // "installed" alone gives Installed with no page.
    if (startTab.endsWith ("installed"))
        return ListFilter::Installed;
    if (startTab.endsWith ("updates"))
        return ListFilter::Updates;
    return ListFilter::All;
}

juce::String sortCaption (SortMode mode)
{
    switch (mode)
    {
    case SortMode::MostDownloaded:
        return "SORT: MOST DOWNLOADED";
    case SortMode::AToZ:
        return "SORT: A - Z";
    case SortMode::Newest:
        break;
    }
    return "SORT: NEWEST";
}

juce::String categoriesCaption (const juce::String& categoryFilter)
{
    // An empty filter shows as "CATEGORIES: ALL".
    return "CATEGORIES: " + (categoryFilter.isEmpty () ? juce::String ("ALL") : categoryFilter);
}

juce::String searchPlaceholder (LibrarySection section)
{
    switch (section)
    {
    case LibrarySection::Applications:
        return "Search apps and DAWs";
    case LibrarySection::Themes:
        return "Search themes";
    case LibrarySection::ProjectFiles:
        return "Search projects";
    case LibrarySection::Plugins:
        break;
    }
    return "Search plugins";
}

juce::String pageTitle (LibrarySection section)
{
    switch (section)
    {
    case LibrarySection::Applications:
        return "Apps";
    case LibrarySection::Themes:
        return "Themes";
    case LibrarySection::ProjectFiles:
        return "Tessaly Studio Project Files";
    case LibrarySection::Plugins:
        break;
    }
    return "Plugins";
}

juce::String sectionTabName (LibrarySection section)
{
    switch (section)
    {
    case LibrarySection::Applications:
        return "APPLICATIONS";
    case LibrarySection::Themes:
        return "THEMES";
    case LibrarySection::ProjectFiles:
        return "PROJECT FILES";
    case LibrarySection::Plugins:
        break;
    }
    return "PLUGINS";
}

juce::String sectionTabCaption (LibrarySection section, int updates)
{
    auto caption = sectionTabName (section);
    // A zero or negative count leaves the bare name; 2 updates on Themes give "THEMES (2)".
    if (updates >= 1)
        caption << " (" << updates << ")";
    return caption;
}
} // namespace t0rv4
