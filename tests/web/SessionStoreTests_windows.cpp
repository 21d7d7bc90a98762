/*
 * Checks the Windows naming of the session file's folders. An empty data folder resolves under
 * roaming application data and is created there. A data folder given in other letter case with
 * forward slashes names the same file, and a relative folder names none.
 */
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"
#include "web/SessionStore.h"

#include <gtest/gtest.h>

using namespace t0rv4;

// The session file's folders as Windows names them.
namespace
{
TEST (SessionFileWindows, DefaultFolderIsInTheRoamingApplicationData)
{
    // Runs only under Wine, since it saves and removes a session in the real default folder.
    if (!test::runningUnderWine ())
        GTEST_SKIP () << "would write into this user's own application data";

    const auto appData = platform::specialFolder (platform::Folder::appData);
    ASSERT_TRUE (appData.isDirectory ()) << appData.getFullPathName ();
    EXPECT_EQ (SessionStore::sessionFilePath ({}).getFullPathName (),
        appData.getFullPathName () + "\\Tessaly Music Group\\Manager\\session.dat");
    // Asking for the path has already created the folder.
    EXPECT_TRUE (appData.getChildFile ("Tessaly Music Group\\Manager").isDirectory ());

    SessionStore::saveSession ({}, "token", "a@b.c", true);
    EXPECT_EQ (SessionStore::loadStoredRefreshToken ({}), "token");
    SessionStore::saveSession ({}, "token", "a@b.c", false);
    EXPECT_FALSE (SessionStore::hasStoredSession ({}));
}

TEST (SessionFileWindows, DataFolderInOtherLettersAndWithSlashes)
{
    test::TempFolder folder;
    const auto data = folder.child ("Data");
    // Lower case and forward slashes, yet the path and the saved file match the folder's own form.
    const auto written = data.getFullPathName ().toLowerCase ().replaceCharacter ('\\', '/');

    EXPECT_EQ (SessionStore::sessionFilePath (written), data.getChildFile ("session.dat"));
    SessionStore::saveSession (written, "token", "a@b.c", true);
    EXPECT_EQ (SessionStore::loadStoredRefreshToken (data.getFullPathName ()), "token");
    EXPECT_TRUE (data.getChildFile ("session.dat").existsAsFile ());

    // A relative folder names no file.
    EXPECT_EQ (SessionStore::sessionFilePath ("Data\\Sessions"), juce::File ());
}
} // namespace
