#include "tests/web/WebTestHelpers.h"
#include "web/Transfers.h"

#include <sys/stat.h>

using namespace t0rv4::test;
using namespace t0rv4::test::web;

namespace
{
// The old file stays where it is when it cannot be deleted: in a folder the user may
// not change, a writable old file must not be written into (an append would leave the
// old bytes in front of the new ones and report success).
TEST (TransfersOnLinux, OldFileThatCannotBeDeletedIsNeverAppendedTo)
{
    if (auto rerun = rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    LocalServer server;
    TempFolder folder;
    const auto locked = folder.child ("locked");
    locked.createDirectory ();
    const auto dest = locked.getChildFile ("package.zip");
    dest.replaceWithText ("old bytes");
    ::chmod (dest.getFullPathName ().toRawUTF8 (), 0666);
    ::chmod (locked.getFullPathName ().toRawUTF8 (), 0555);

    const auto error
        = downloadToFile (server.baseUrl () + "/bytes/5000", dest, [] (double, const juce::String&) { return true; });
    ::chmod (locked.getFullPathName ().toRawUTF8 (), 0755);

    EXPECT_EQ (error, "Could not write " + dest.getFullPathName ());
    EXPECT_EQ (dest.loadFileAsString (), "old bytes");
    EXPECT_EQ (
        locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

// A local catalogue or picture named by the user may be a pipe: nobody writes into it,
// so a plain read would wait for ever.
TEST (TransfersOnLinux, LocalPipeIsRefusedAtOnce)
{
    TempFolder folder;
    const auto pipe = folder.child ("catalog.json");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName ().toRawUTF8 (), 0600), 0);

    juce::MemoryBlock block;
    juce::String error;
    EXPECT_FALSE (fetchToMemory (pipe.getFullPathName (), block, error, LocalSource::allowed));
    EXPECT_EQ (block.getSize (), 0u);
    EXPECT_FALSE (error.isEmpty ());
}
} // namespace
