#pragma once

#include "catalog/Catalog.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The library grid's rules as plain functions: pages, categories, search, filters,
// card order and card geometry. The main component applies them to its cards.
namespace t0rv4
{
/** The library's pages, in the order of the sidebar tabs. */
enum class LibrarySection
{
    Plugins = 0,
    Applications = 1,
    Themes = 2,
    ProjectFiles = 3
};

enum class ListFilter
{
    All = 0,
    Installed = 1, // something is installed
    Updates = 2 // the card state is UpdateAvailable
};

enum class SortMode
{
    Newest = 0,
    MostDownloaded = 1,
    AToZ = 2
};

/** The page a product belongs to, by its kind: "project", "theme", "app"/"daw";
    "web" and every other kind go to the Plugins page. */
LibrarySection librarySection (const CatalogProduct&);

/** The label by which the CATEGORIES menu groups a product ("INSTRUMENTS", "DRUMS", ...). */
juce::String categoryLabelFor (const CatalogProduct&);

/** The search text split at spaces after trimming; empty words are dropped. */
juce::StringArray searchWords (const juce::String& searchText);

/** Every word occurs in the name, description or id, or equals a tag (case ignored). */
bool matchesSearch (const CatalogProduct&, const juce::StringArray& words);

/** The category rule: only on the Plugins page with a category chosen does a card
    need that exact label. */
bool passesCategory (const CatalogProduct&, LibrarySection current, const juce::String& categoryFilter);

/** The filter rule for a card with or without installed paths and with or without
    the state UpdateAvailable. */
bool passesFilter (ListFilter, bool somethingInstalled, bool updateAvailable);

/** What the card order compares, taken from a card once per layout. */
struct CardOrderKey
{
    bool mainActionEnabled = false;
    int downloadCount = 0;
    juce::String name;
    juce::int64 time = 0; // the product date in milliseconds; 0 when empty or unreadable
};

/** The product date read as ISO 8601 in milliseconds; 0 when empty or unreadable. */
juce::int64 productTime (const juce::String& date);

/** True when a goes before b: enabled cards first, then by the sort mode (equal
    download counts fall back to the newest first). */
bool cardKeyComesBefore (const CardOrderKey& a, const CardOrderKey& b, SortMode);

/** Whether an installed product has an update: installed paths, a kind other than
    "web" and "project", both versions known and the latest one newer. */
bool hasUpdate (const CatalogProduct&, const juce::StringArray& installedPaths, const juce::String& installedVersion);

//==============================================================================
/** Columns and card width for a grid of the given width. */
struct GridGeometry
{
    int columns = 1;
    int cardWidth = 1;

    /** Bounds of the n-th shown card (from 0). */
    juce::Rectangle<int> cardBounds (int index) const;

    /** Height of the container that holds the given number of shown cards (at least 1). */
    int containerHeight (int shownCards) const;
};

inline constexpr int cardHeight = 302;
inline constexpr int cardGap = 12;

GridGeometry gridGeometry (int width);

//==============================================================================
// Captions and settings texts of the grid's controls.

juce::String sectionSettingValue (LibrarySection);
LibrarySection sectionFromSetting (const juce::String& value);
juce::String sortSettingValue (SortMode);
SortMode sortFromSetting (const juce::String& value);

/** The page a "--tab" value asks for, when it names one. */
std::optional<LibrarySection> sectionFromStartTab (const juce::String& startTab);
ListFilter filterFromStartTab (const juce::String& startTab);

juce::String sortCaption (SortMode);
juce::String categoriesCaption (const juce::String& categoryFilter);
juce::String searchPlaceholder (LibrarySection);
juce::String pageTitle (LibrarySection);
juce::String sectionTabName (LibrarySection);

/** A tab's caption: its name, followed by " (k)" when k of its cards have an update. */
juce::String sectionTabCaption (LibrarySection, int updates);
} // namespace t0rv4
