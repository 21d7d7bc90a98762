/*
 * Runs a self-update into a program folder with mode 0555 and expects the folder-not-writable
 * error. The old program must stay unchanged, and the current user must get no ACL entry on that
 * folder. Each test first reruns itself as a named unprivileged user and checks only that run's
 * exit code. The rerun itself, where no handle comes back, does the actual work.
 */
#include "install/FileOperations.h"
#include "install/SelfUpdate.h"
#include "platform/Digest.h"
#include "platform/Platform.h"
#include "tests/install/ArchiveFixtures.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// A program folder the user may not change, as the unprivileged test users (root
// ignores permission bits): "tqtest" may not elevate, "tqelev" may through "sudo -n".
using namespace t0rv4;
using test::put;

namespace
{
void updateInALockedFolder ()
{
    test::TempFolder temp;
    // Below the maker's folder, where rights would otherwise be granted.
    const auto folder = temp.child ("Tessaly Music Group/Tessaly Quillon");
    const auto executable = folder.getChildFile ("Tessaly Quillon");
    put (executable, "old program");

    const auto zip = temp.child ("update.zip");
    test::writeZip (zip, { { "Tessaly Quillon", "new" } });
    ::chmod (folder.getFullPathName ().toRawUTF8 (), 0555);

    juce::File toStart;
    const auto error = performSelfUpdate (
        { {}, zip.getFullPathName (), platform::sha256OfFile (zip) }, temp.child ("data/self-update"), executable,
        [] (double, const juce::String&) { return true; }, toStart, LocalSource::allowed);

    EXPECT_EQ (error, selfUpdateText::folderNotWritable (folder));
    EXPECT_EQ (executable.loadFileAsString (), "old program");
    EXPECT_FALSE (oldExecutablePath (executable).exists ());
    EXPECT_FALSE (canWriteTo (folder));
    // getfacl -p prints a "user:<name>:" line only for a named-user ACL entry, so its absence
    // shows that no rights were granted.
    EXPECT_FALSE (test::runProcess ({ "getfacl", "-p", folder.getFullPathName () })
                      .output.contains ("\nuser:" + platform::userName () + ":"));
    ::chmod (folder.getFullPathName ().toRawUTF8 (), 0755);
}
} // namespace

TEST (SelfUpdateRights, NoRightsAreAskedForTheProgramFolder)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    updateInALockedFolder ();
}

TEST (SelfUpdateRights, NoRightsAreGrantedOnTheProgramFolderEvenWhereElevationWorks)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqelev"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    updateInALockedFolder ();
}
