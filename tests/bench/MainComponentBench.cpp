/*
 * Times the library window against generated catalogues with no network answers: building the
 * cards, opening over a cached catalogue, and filtering on search text. Library keeps a temporary
 * home, with the launch options pointing the data and home folders into it, and opens a
 * MainComponent against an address where nothing listens. Creating and destroying each window
 * happens with timing paused, so only the step each benchmark names is measured. All three
 * benchmarks first create the shared framework set-up through bench::gui.
 */
#include "catalog/CatalogCache.h"
#include "tests/bench/BenchGui.h"
#include "tests/support/TestSupport.h"
#include "ui/MainComponent.h"

#include <benchmark/benchmark.h>

using namespace t0rv4;

// The library window on the message thread: applying a fresh catalogue (cards built
// and laid out), a start that paints the cached list, and one search keystroke.
namespace
{
// Products cycle through these eight categories by i % 8, so with 1000 or 5000 products each
// category holds an eighth.
const char* const categories[] = { "synth", "drums", "effect", "mix", "mastering", "vocal", "meter", "utility" };

juce::String makeCatalogue (int products)
{
    juce::MemoryOutputStream json;
    json << "{\"format\":1,\"hub\":{\"version\":\"1.0.2\"},\"products\":[";
    for (int i = 0; i < products; ++i)
    {
        json
            << (i > 0 ? "," : "") << "{\"id\":\"product-" << i << "\",\"name\":\"Product " << i
            << "\",\"subtitle\":\"Sound tool\",\"description\":\"A tool with a long enough description to look real.\","
            << "\"artworkUrl\":\"http://127.0.0.1:9/img/" << i << ".png\",\"version\":\"1." << (i % 17) << ".0\","
            << "\"date\":\"2026-01-" << (10 + i % 18) << "\",\"downloads\":" << (i * 7 % 1000) << ","
            << "\"category\":\"" << categories[i % 8] << "\",\"tags\":[\"pad\",\"analog\"],"
            << "\"kind\":\"" << (i % 10 == 0 ? "app" : "plugin") << "\",\"platforms\":[\"windows\"]}";
    }
    json << "]}";
    return json.toString ();
}

// A library window of the program's size with its own data and home folders; nothing
// listens at its web address, so no answer interferes.
struct Library
{
    test::TempFolder home;
    LaunchOptions options;
    std::unique_ptr<MainComponent> main;

    Library ()
    {
        // Both folders sit inside the temporary home, so each Library starts without earlier
        // settings or cache.
        options = makeLaunchOptions ({ "--data", home.child ("data").getFullPathName (), "--home",
            home.path ().getFullPathName (), "--preview" });
    }

    void open ()
    {
        main = std::make_unique<MainComponent> (options, nullptr, "http://127.0.0.1:9/api/v1/index.php");
        // A fixed size gives every run the same card layout.
        main->setSize (1120, 740);
    }
};

void applyFreshCatalogue (benchmark::State& state)
{
    bench::gui ();
    const auto text = makeCatalogue ((int)state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming ();
        Library library;
        library.open ();
        state.ResumeTiming ();

        // Only this call and reading the card count are timed.
        library.main->applyCatalogue (text, {}, false);
        benchmark::DoNotOptimize (library.main->getCards ().size ());

        state.PauseTiming ();
        library.main.reset ();
        state.ResumeTiming ();
    }
    state.counters["cards"] = (double)state.range (0);
}

void startToFirstPaintOfCachedList (benchmark::State& state)
{
    bench::gui ();
    const auto text = makeCatalogue ((int)state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming ();
        Library library;
        // The catalogue goes into the cache before the window exists, so opening finds it there
        // and does not wait on the network.
        writeHubCache (library.options.dataFolder, text);
        state.ResumeTiming ();

        library.open ();
        // The snapshot forces a full paint of the window, and reading one pixel keeps that work
        // from being optimised away.
        const auto image = library.main->createComponentSnapshot (library.main->getLocalBounds (), true, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (600, 300));

        state.PauseTiming ();
        library.main.reset ();
        state.ResumeTiming ();
    }
}

void searchKeystroke (benchmark::State& state)
{
    bench::gui ();
    Library library;
    library.open ();
    // The catalogue is applied once, outside the loop, so the loop times only filtering and
    // layout.
    library.main->applyCatalogue (makeCatalogue ((int)state.range (0)), {}, false);

    // Alternates between a word that keeps a tenth of the cards and one that keeps more.
    const juce::String words[] = { "product 1", "product" };
    int i = 0;
    for (auto _ : state)
    {
        // With false, setText sends no change message, so layoutCards is called directly to apply
        // the new filter.
        library.main->getSearchEditor ().setText (words[i++ % 2], false);
        library.main->layoutCards ();
    }
}
} // namespace

BENCHMARK (applyFreshCatalogue)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (startToFirstPaintOfCachedList)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (3);
// There is no fixed iteration count, because one keystroke is short enough for the library to
// choose how many rounds to run.
BENCHMARK (searchKeystroke)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond);
