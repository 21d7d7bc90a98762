// The project index "local-projects.json": read, merged into a catalogue, written back.
#include "install/ProjectIndex.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = fuzz::scratchFolder ();
    const auto index = projectIndexFile (folder);
    index.replaceWithData (data, size);
    const auto projects = folder.getChildFile ("Projects");
    projects.createDirectory ();
    // The project index may name this file, so the merge and makeLocalProject both work on a path
    // that exists.
    projects.getChildFile ("Song.zdp").create ();

    const auto entries = readProjectIndex (index);
    Catalog catalog;
    mergeProjectIndex (catalog, entries, projects);

    // The repeated text and the fixed time give every run the same new entry, whatever the fuzz
    // input was.
    const auto project = makeLocalProject (
        projects.getChildFile ("Song.zdp"), juce::String::repeatedString ("a", 64), juce::Time (2026, 0, 1, 12, 0));
    // The append is checked only when it reports success; reading the index back must then give
    // exactly one entry more than before.
    if (appendToProjectIndex (index, entries, project))
        fuzz::require (readProjectIndex (index).size () == entries.size () + 1);
    return 0;
}
