// The release-notes markup, styled and laid out as the notes window shows it.
// Input: notes, then optionally 0xff and a release date.
#include "tests/fuzz/FuzzSupport.h"
#include "ui/NotesPanel.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: at exit the framework's own statics may already be gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI ();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto input = fuzz::parts (data, size);
    NotesEntry entry;
    entry.title = "Fuzz";
    entry.installedVersion = "1.0";
    entry.releases.push_back (
        { "1.1", input.size () > 1 ? fuzz::textOf (input[1]) : juce::String (), fuzz::textOf (input[0]) });

    const auto styled = buildNotesText ({ entry });
    for (auto& run : styled.getRuns ())
        fuzz::require (run.start <= run.end);
    juce::TextLayout layout;
    styled.layOut (layout, 480.0f);
    return 0;
}
