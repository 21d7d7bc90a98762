// The install engine's unpacking of a ZIP download: whatever the entry names say,
// nothing lands outside the extraction folder and no link is made.
#include "install/Archive.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace t0rv4;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = fuzz::scratchFolder ();
    const auto archive = folder.getChildFile ("download.zip");
    archive.replaceWithData (data, size);
    const auto destination = folder.getChildFile ("unpacked");
    destination.createDirectory ();

    unpackArchive (archive, destination);

    for (const auto& child :
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        fuzz::require (child == archive || child == destination);
    for (const auto& entry : juce::RangedDirectoryIterator (
             destination, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        fuzz::require (!entry.getFile ().isSymbolicLink () && entry.getFile ().isAChildOf (destination));
    return 0;
}
