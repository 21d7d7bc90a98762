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
} // namespace
