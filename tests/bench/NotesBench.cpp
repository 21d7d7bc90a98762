#include "tests/bench/BenchGui.h"
#include "ui/NotesPanel.h"

#include <benchmark/benchmark.h>

using namespace t0rv4;

// The release-notes window: its styled text built from the notes and laid out at the
// window's width, as opening the window does.
namespace
{
// Notes of about kilobytes * 1024 characters: headings, bullets (some indented) with
// links, bold words and code, plain lines and gaps.
juce::String makeNotes (int kilobytes)
{
    juce::MemoryOutputStream notes;
    for (int i = 0; notes.getDataSize () < (size_t)kilobytes * 1024; ++i)
    {
        if (i % 12 == 0)
            notes << "## Changes " << i << "\n";
        notes << (i % 5 == 4 ? "  - " : "- ") << "Fixed **issue " << i << "** in the [mixer view](https://x.test/" << i
              << ") when `buffer." << i << "` was full and the meter [jumped](https://x.test/m)\n";
        if (i % 6 == 5)
            notes << "A plain line about performance and stability, long enough to wrap once in the window.\n\n";
    }
    return notes.toString ();
}

// One line of links and marks, never broken: the case a scan to the end of the line at
// every mark made slowest.
juce::String makeOneLine (int kilobytes)
{
    juce::MemoryOutputStream line;
    for (int i = 0; line.getDataSize () < (size_t)kilobytes * 1024; ++i)
        line << "[link " << i << "](u) **b** `c` [ ";
    return line.toString ();
}

void openNotes (benchmark::State& state, const juce::String& notes)
{
    bench::gui ();
    const std::vector<NotesEntry> entries { { "Quill Verb", {}, {}, {}, { { "2.0.0", "2026-01-10", notes } } } };
    for (auto _ : state)
    {
        NotesPanel panel (releaseNotesTitle, entries, nullptr);
        benchmark::DoNotOptimize (panel.getHeight ());
    }
    state.counters["bytes"] = (double)notes.getNumBytesAsUTF8 ();
}

void openReleaseNotes (benchmark::State& state)
{
    openNotes (state, makeNotes ((int)state.range (0)));
}

void openReleaseNotesOfOneLine (benchmark::State& state)
{
    openNotes (state, makeOneLine ((int)state.range (0)));
}
} // namespace

BENCHMARK (openReleaseNotes)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK (openReleaseNotesOfOneLine)->Arg (16)->Arg (64)->Unit (benchmark::kMillisecond);
