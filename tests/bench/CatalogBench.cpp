/*
 * Measures how long a generated catalogue takes to parse, first as bare JSON and then through
 * Catalog::parse, so the difference shows the cost of building catalogue objects. makeCatalogue
 * writes the text for each product count once, before timing starts. Each benchmark reports its
 * items processed as products per iteration.
 */
#include "catalog/Catalog.h"

#include <benchmark/benchmark.h>

using namespace t0rv4;

namespace
{
// A catalogue in the current form, with a few older items, themes and projects mixed in.
juce::String makeCatalogue (int products)
{
    // Seeding with the product count gives each size the same text on every run, so results can be
    // compared across runs.
    juce::Random random (products);
    // Returns the requested number of random lowercase hex characters, used for checksums and ids
    // of the right length.
    auto hex = [&random] (int digits)
    {
        juce::String text;
        for (int i = 0; i < digits; ++i)
            text << juce::String::charToString ("0123456789abcdef"[random.nextInt (16)]);
        return text;
    };

    juce::MemoryOutputStream json; // appending to one String would copy it again and again
    json << "{ \"format\": 1, \"hub\": { \"version\": \"1.0.3\", \"page\": \"https://example.test/hub\","
         << " \"files\": { \"windows\": { \"name\": \"Setup.zip\", \"url\": \"https://example.test/s.zip\", "
            "\"sha256\": \""
         << hex (64) << "\" } } }, \"products\": [";
    for (int i = 0; i < products; ++i)
    {
        // A separator goes before every product except the first, which keeps the array valid
        // JSON. Version and day cycle with i % 17 and i % 18, so for i = 20 the latest version is
        // v1.3.0 and the day of the month is 12.
        json << (i > 0 ? ",\n" : "") << "{ \"id\": \"product-" << i << "\", \"name\": \"Product " << i
             << "\", \"description\": \"A synthesizer with a long enough description to look real.\","
             << " \"artworkUrl\": \"https://example.test/img/" << i << ".png\", \"latestVersion\": \"v1." << (i % 17)
             << ".0\", \"date\": \"2026-01-" << (10 + i % 18) << "\", \"downloads\": " << (i * 7)
             << ", \"category\": \"Synth\", \"tags\": [ \"pad\", \"analog\", \"poly\" ], \"formats\": [ \"VST3\", "
                "\"AU\", \"CLAP\" ],"
             << " \"releases\": [ { \"version\": \"1." << (i % 17)
             << ".0\", \"date\": \"2026-01-01\", \"notes\": \"Fixes.\" },"
             << " { \"version\": \"1.0.0\", \"date\": \"2025-06-01\", \"notes\": \"First.\" } ] }";
    }
    json << "], \"themes\": [";
    // There is one theme per 20 products, rounded down, so 100 products give 5 themes and any
    // count under 20 gives none.
    for (int i = 0; i < products / 20; ++i)
        json << (i > 0 ? "," : "") << "{ \"id\": \"theme-" << i << "\", \"version\": \"1.0\", \"file\": \"t" << i
             << ".hwtheme\", \"sha256\": \"" << hex (64) << "\", \"family\": \"Dark\", \"mood\": \"Calm\" }";
    json << "], \"projects\": [";
    for (int i = 0; i < products / 20; ++i)
    {
        // The id and checksum are drawn once and kept, because the download address repeats both,
        // and calling hex again would draw new digits.
        const auto id = hex (16);
        const auto sha = hex (64);
        json << (i > 0 ? "," : "") << "{ \"id\": \"" << id << "\", \"sha256\": \"" << sha
             << "\", \"downloadUrl\": \"https://example.test/api/v1/index.php/projects/" << id << "/" << sha
             << ".zdp\", \"name\": \"Song " << i << "\" }";
    }
    json << "] }";
    return json.toString ();
}

void jsonParseOnly (benchmark::State& state)
{
    const auto text = makeCatalogue ((int)state.range (0));
    // Only parsing is timed, since the text was built above.
    for (auto _ : state)
    {
        juce::var json;
        // Stops the compiler from dropping the parse call and the parsed tree.
        benchmark::DoNotOptimize (juce::JSON::parse (text, json));
        benchmark::DoNotOptimize (json);
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}

void catalogueParse (benchmark::State& state)
{
    const auto text = makeCatalogue ((int)state.range (0));
    for (auto _ : state)
    {
        // A fresh catalogue each iteration, so nothing from the previous parse carries over.
        Catalog catalog;
        juce::String error;
        // A failed parse marks the run as failed with the parser's message.
        if (!Catalog::parse (text, catalog, error))
            state.SkipWithError (error.toRawUTF8 ());
        benchmark::DoNotOptimize (catalog);
    }
    state.SetItemsProcessed (state.iterations () * state.range (0));
}
} // namespace

// Sizes of 100, 1000 and 10000 products show how each parse scales.
BENCHMARK (jsonParseOnly)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (catalogueParse)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
