#include "catalog/CatalogCache.h"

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
    return file.loadFileAsString ();
}

bool writeHubCache (const juce::File& dataFolder, const juce::String& catalogueText)
{
    return replaceWithTextSafely (hubCacheFile (dataFolder), catalogueText, true);
}

juce::String mergeThemesList (
    const juce::String& catalogueText, const std::optional<juce::String>& themesList, const juce::File& hubCache)
{
    auto catalogue = juce::JSON::parse (catalogueText);

    if (themesList.has_value ())
    {
        auto themes = juce::JSON::parse (*themesList);
        if (const auto inner = themes.getProperty (dataKey, {}); inner.getDynamicObject () != nullptr)
            themes = inner;
        if (auto* target = catalogue.getDynamicObject (); target != nullptr && themes.getDynamicObject () != nullptr)
            target->setProperty (themesKey, themes.getProperty (themesKey, {}));
    }

    if (auto* target = catalogue.getDynamicObject ();
        target != nullptr && !target->getProperty (projectsKey).isArray ())
    {
        const auto cached
            = juce::JSON::parse (hubCache.existsAsFile () ? hubCache.loadFileAsString () : juce::String ());
        if (const auto projects = cached.getProperty (projectsKey, {});
            cached.getDynamicObject () != nullptr && projects.isArray ())
            target->setProperty (projectsKey, projects);
    }

    return juce::JSON::toString (catalogue, true);
}
} // namespace t0rv4
