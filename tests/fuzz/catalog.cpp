// The catalogue reader, with the themes list merged in as after a web API load.
// Input: catalogue text, then optionally 0xff and the themes list, 0xff and a cached catalogue.
#include "catalog/Catalog.h"
#include "catalog/CatalogCache.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = fuzz::parts (data, size);
    const auto catalogue = fuzz::textOf (input[0]);

    Catalog catalog;
    juce::String error;
    fuzz::require (Catalog::parse (catalogue, catalog, error) == error.isEmpty ());

    const auto folder = fuzz::scratchFolder ();
    if (input.size () > 2)
        writeHubCache (folder, fuzz::textOf (input[2]));
    std::optional<juce::String> themes;
    if (input.size () > 1)
        themes = utf8Text (input[1]);

    const auto merged = mergeThemesList (catalogue, themes, hubCacheFile (folder));
    Catalog mergedCatalog;
    Catalog::parse (merged, mergedCatalog, error);
    if (const auto cached = readHubCache (folder))
        Catalog::parse (*cached, mergedCatalog, error);
    return 0;
}
