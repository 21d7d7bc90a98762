/*
 * Keeps the last good catalogue as "hub.json" in the data folder, and merges a freshly fetched
 * themes list into a catalogue text. mergeThemesList reads the cache file itself, so its projects
 * carry over only while the cache still holds the previous catalogue.
 */
#include "catalog/CatalogCache.h"

#include "platform/BoundedRead.h"
#include "platform/Json.h"
#include "platform/JsonFile.h"

namespace t0rv4
{
namespace
{
const juce::Identifier themesKey { "themes" };
const juce::Identifier projectsKey { "projects" };
const juce::Identifier dataKey { "data" };
} // namespace

juce::File hubCacheFile (const juce::File& dataFolder)
{
    return dataFolder.getChildFile ("hub.json");
}

std::optional<juce::String> readHubCache (const juce::File& dataFolder)
{
    const auto file = hubCacheFile (dataFolder);
    if (!file.existsAsFile ())
        return std::nullopt;
    // A file that exists but fails the bounded read gives an empty text, not nothing, so a caller
    // can tell a missing cache from an unusable one.
    return readTextFileBounded (file, maxJsonFileBytes).value_or (juce::String ());
}

bool writeHubCache (const juce::File& dataFolder, const juce::String& catalogueText)
{
    return replaceWithTextSafely (hubCacheFile (dataFolder), catalogueText, true);
}

juce::String mergeThemesList (
    const juce::String& catalogueText, const std::optional<juce::String>& themesList, const juce::File& hubCache)
{
    auto catalogue = json::parse (catalogueText);

    if (themesList.has_value ())
    {
        auto themes = json::parse (*themesList);
        // A list shaped as {"data": {...}} is unwrapped; any other "data" value leaves the list as
        // parsed.
        if (const auto inner = themes.getProperty (dataKey, {}); inner.getDynamicObject () != nullptr)
            themes = inner;
        // The catalogue's "themes" becomes the list's "themes", which is void when the list has
        // none; a list or catalogue that is not an object changes nothing.
        if (auto* target = catalogue.getDynamicObject (); target != nullptr && themes.getDynamicObject () != nullptr)
            target->setProperty (themesKey, themes.getProperty (themesKey, {}));
    }

    if (auto* target = catalogue.getDynamicObject ();
        target != nullptr && !target->getProperty (projectsKey).isArray ())
    {
        // The cache is read only when the fresh catalogue lacks a "projects" array; a missing or
        // unparsable cache adds nothing.
        const auto cached = json::parse (readTextFileBounded (hubCache, maxJsonFileBytes).value_or (juce::String ()));
        if (const auto projects = cached.getProperty (projectsKey, {});
            cached.getDynamicObject () != nullptr && projects.isArray ())
            target->setProperty (projectsKey, projects);
    }

    return json::toText (catalogue, true);
}
} // namespace t0rv4
