/*
 * Checks that installing a project product onto a file system where hard links fail still puts a
 * copy in both the projects and storage folders, leaves no temporary file, and never replaces a
 * file that is already there. ExFatFolder builds an image, attaches it to a loop device and mounts
 * it; its destructor unmounts and then detaches. The test skips itself unless every mounting step
 * succeeded.
 */
#include "install/Installer.h"
#include "platform/Digest.h"
#include "platform/Platform.h"
#include "tests/install/EngineFixture.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

// Project files on a file system without hard links (exFAT, as on many USB drives):
// the file is then created exclusively and filled, and still never written over.
using namespace t0rv4;
using test::put;

namespace
{
// A small exFAT file system mounted on a folder for the life of the object.
struct ExFatFolder
{
    // Declared first so it exists before folder is initialised from it.
    test::TempFolder temp;
    juce::File folder { temp.child ("exfat") };
    juce::String device;
    // Set only when the final mount succeeds; the test skips unless it is true.
    bool mounted = false;

    ExFatFolder ()
    {
        const auto image = temp.child ("exfat.img").getFullPathName ();
        // Root is checked first because loop devices and mounting need it. Each later step needs
        // the one before, and any failure leaves the object unmounted.
        if (!test::isRoot () || !folder.createDirectory ()
            || test::runProcess ({ "/usr/bin/truncate", "-s", "8M", image }).exitCode != 0
            || test::runProcess ({ "/usr/sbin/mkfs.exfat", image }).exitCode != 0)
            return;
        const auto attached = test::runProcess ({ "/sbin/losetup", "-f", "--show", image });
        if (attached.exitCode != 0)
            return;
        // With --show, losetup prints the device it picked; the device is kept so the destructor
        // can detach it.
        device = attached.output.trim ();
        mounted = test::runProcess ({ "/usr/sbin/mount.exfat-fuse", device, folder.getFullPathName () }).exitCode == 0;
    }

    ~ExFatFolder ()
    {
        // Unmounts before detaching, because the device is busy while mounted.
        if (mounted)
            test::runProcess ({ "/bin/umount", folder.getFullPathName () });
        if (device.isNotEmpty ())
            test::runProcess ({ "/sbin/losetup", "-d", device });
    }
};
} // namespace

TEST (ProjectWithoutHardLinks, IsCopiedByAnExclusiveCreate)
{
    ExFatFolder fat;
    if (!fat.mounted)
        GTEST_SKIP () << "needs root, exfatprogs, exfat-fuse and a loop device";
    put (fat.folder.getChildFile ("probe"), "p");
    // Proves the premise: no hard link can be made here, so the install must create and fill the
    // file itself.
    ASSERT_FALSE (platform::createHardLink (fat.folder.getChildFile ("probe"), fat.folder.getChildFile ("link")));

    const auto projects = fat.folder.getChildFile ("Projects");
    const auto storage = fat.folder.getChildFile ("Storage");
    // The data folder lies outside the mount; only projects and storage are on exFAT.
    const auto installer = makeInstaller (
        fat.temp.child ("data").getFullPathName (), {}, projects.getFullPathName (), storage.getFullPathName ());
    const auto package = fat.temp.child ("packages/song-download");
    put (package, "new song");
    const auto product = test::makeProduct (
        "song", "Song", "project", package.getFullPathName (), "Song.zdp", platform::sha256OfFile (package));

    // An empty string means the install succeeded.
    EXPECT_EQ (installer->installProject (product, {}, LocalSource::allowed), "");
    EXPECT_EQ (projects.getChildFile ("Song.zdp").loadFileAsString (), "new song");
    EXPECT_EQ (storage.getChildFile ("Song.zdp").loadFileAsString (), "new song");
    // Only the final file may remain, with no partial copy beside it.
    EXPECT_EQ (test::childNames (storage).joinIntoString ("|"), "Song.zdp") << "no temporary file left";

    // What is there already stays, in either folder.
    put (projects.getChildFile ("Song.zdp"), "the user's edit");
    put (storage.getChildFile ("Song.zdp"), "stored edit");
    // A second install still reports success even though it writes nothing.
    EXPECT_EQ (installer->installProject (product, {}, LocalSource::allowed), "");
    EXPECT_EQ (projects.getChildFile ("Song.zdp").loadFileAsString (), "the user's edit");
    EXPECT_EQ (storage.getChildFile ("Song.zdp").loadFileAsString (), "stored edit");
}
