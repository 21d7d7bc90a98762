#pragma once

#include "catalog/Catalog.h"

// The pieces of the catalogue reader (Catalog::parse) that are useful on their own.
namespace t0rv4
{
/** Appends the products of one older list ("plugins" or "tools") to the catalogue. */
void parseLegacyItems (Catalog& catalog, const juce::var& items, const juce::String& defaultKind);

/** One entry per key of an object of download objects; entries without an address
    are dropped. Anything but an object gives an empty map. */
std::map<juce::String, PlatformDownload> parsePlatformDownloads (const juce::var& files);

/** Reads one download object; the checksum is trimmed and lower-cased. */
PlatformDownload parsePlatformDownload (const juce::var& download);

/** True when some element's text equals the word ignoring case. */
bool arrayContainsIgnoreCase (const juce::var& array, const juce::String& word);

/** The sentence for a catalogue text that cannot be read, with the reason. */
juce::String unreadableCatalogue (const juce::String& reason);

/** The page a product gets when the catalogue names none. */
juce::String defaultProductPage (const juce::String& productId);
} // namespace t0rv4
