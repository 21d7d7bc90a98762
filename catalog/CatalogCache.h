#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The cached catalogue "hub.json" in the data folder, and the merge of the public
// themes list into a catalogue fresh from the web API.
namespace t0rv4
{
/** "hub.json" in the data folder. */
juce::File hubCacheFile (const juce::File& dataFolder);

/** The cached catalogue text: nothing when "hub.json" is not a file, an empty text
    when it cannot be read, is no regular file, is larger than maxJsonFileBytes or is
    not UTF-8. */
std::optional<juce::String> readHubCache (const juce::File& dataFolder);

/** Writes the catalogue text with CR LF line ends through a hidden temporary file
    that then replaces "hub.json"; false when the old file stayed. */
bool writeHubCache (const juce::File& dataFolder, const juce::String& catalogueText);

/** The catalogue text with the themes list merged in, on one line.
    themesList is the fetched list (nothing when the fetch failed); an object whose
    "data" is an object stands for that object. A list without "themes" removes the
    catalogue's themes. A catalogue without a "projects" array keeps the one of the
    cached catalogue, so the project files of the last good load stay listed. */
juce::String mergeThemesList (
    const juce::String& catalogueText, const std::optional<juce::String>& themesList, const juce::File& hubCache);
} // namespace t0rv4
