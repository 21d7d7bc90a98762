/*
 * Checks, where POSIX permissions exist, that the session file is written owner-only (0600) inside
 * an owner-only folder (0700), and that rewriting tightens a looser file. Only a regular file
 * holding valid UTF-8 counts as a session. An empty data folder falls back to a default folder
 * under XDG_CONFIG_HOME, which is created owner-only even by a read.
 */
#include "tests/support/TestSupport.h"
#include "web/SessionStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace t0rv4::test;

// Owner-only rights and the XDG folders: where there are POSIX permissions.
namespace
{
int permissionsOf (const juce::File& f)
{
    struct stat info
    {
    };
    ::stat (f.getFullPathName ().toRawUTF8 (), &info);
    // Masks st_mode down to its permission bits; if stat fails, the zero-initialised struct gives
    // 0.
    return (int)(info.st_mode & 0777);
}

class SessionFileRights : public ::testing::Test
{
protected:
    TempFolder folder;
    juce::String dataDir = folder.child ("data").getFullPathName ();
    juce::File file () const { return juce::File (dataDir).getChildFile ("session.dat"); }
};

TEST_F (SessionFileRights, FileIsPrivateToItsOwner)
{
    SessionStore::saveSession (dataDir, "token", "a@b.c", true);
    EXPECT_EQ (permissionsOf (file ()), 0600);
    EXPECT_EQ (permissionsOf (juce::File (dataDir)), 0700); // created here, so ours

    // A file left readable by an older build becomes private when it is rewritten.
    ::chmod (file ().getFullPathName ().toRawUTF8 (), 0644);
    SessionStore::saveSession (dataDir, "token2", "a@b.c", true);
    EXPECT_EQ (permissionsOf (file ()), 0600);
}

TEST_F (SessionFileRights, OnlyARegularUtf8FileIsRead)
{
    SessionStore::saveSession (dataDir, "token", "a@b.c", true);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file ().loadFileAsData (bytes));
    // 0xec is a UTF-8 lead byte with nothing after it, so the file is no longer valid UTF-8.
    bytes.append ("\xec", 1);
    file ().replaceWithData (bytes.getData (), bytes.getSize ());
    EXPECT_FALSE (SessionStore::hasStoredSession (dataDir));

    file ().deleteFile ();
    // A FIFO stands in the file's place; reading one with no writer could wait, so this checks
    // that non-regular files are refused at once.
    ASSERT_EQ (::mkfifo (file ().getFullPathName ().toRawUTF8 (), 0600), 0);
    EXPECT_FALSE (SessionStore::hasStoredSession (dataDir)); // returns at once, no writer needed
}

TEST_F (SessionFileRights, DefaultFolderIsCreatedPrivateAndOverrideAvoidsIt)
{
    const auto config = folder.child ("config");
    // Points the default folder into the temporary folder; it is cleared again at the end.
    setEnvironmentVariable ("XDG_CONFIG_HOME", config.getFullPathName ());
    const auto defaultFolder = config.getChildFile ("Tessaly Music Group/Manager");

    SessionStore::saveSession (dataDir, "token", "a@b.c", true);
    // Saving into an explicit data folder leaves the default folder untouched.
    EXPECT_FALSE (config.getChildFile ("Tessaly Music Group").exists ());

    EXPECT_EQ (SessionStore::loadStoredEmail ({}), ""); // a read creates the folder too
    EXPECT_TRUE (defaultFolder.isDirectory ());
    EXPECT_EQ (permissionsOf (defaultFolder), 0700);

    SessionStore::saveSession ({}, "token", "a@b.c", true);
    EXPECT_EQ (SessionStore::sessionFilePath ({}), defaultFolder.getChildFile ("session.dat"));
    EXPECT_EQ (SessionStore::loadStoredRefreshToken ({}), "token");
    EXPECT_EQ (permissionsOf (defaultFolder.getChildFile ("session.dat")), 0600);
    setEnvironmentVariable ("XDG_CONFIG_HOME", {});
}
} // namespace
