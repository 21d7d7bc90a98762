#include "app/Settings.h"
#include "install/SelfUpdate.h"
#include "tests/ui/MainComponentFixture.h"

#include <csignal>

// The self-update for real: a copy of the built program in a temporary folder
// against the local server on the built-in address, whose update package holds a
// stand-in that records how it was started, puts the program back and starts it
// again. And the banner's side of it inside this process, where every attempt fails
// before anything is replaced.
using namespace t0rv4;
using namespace t0rv4::test;

namespace
{
struct ProgramCopy
{
    TempFolder home;
    juce::File executable { home.child ("app/" + programFile ().getFileName ()) };
    juce::File record { home.child ("stand-in.txt") };

    ProgramCopy ()
    {
        executable.getParentDirectory ().createDirectory ();
        programFile ().copyFileTo (executable);
        executable.setExecutePermission (true);
    }

    Environment environment () const
    {
        auto env = programEnvironment (home);
        env["TQ_STAND_IN_RECORD"] = record.getFullPathName ();
        return env;
    }

    juce::String setting (const juce::String& key) const
    {
        return openSettings (home.child (".config/Tessaly Quillon"))->getValue (key);
    }
};

bool alive (int pid)
{
    return pid > 0 && ::kill (pid, 0) == 0;
}

juce::String bannerShown (MainComponent& m)
{
    return m.getBannerText () + " [" + m.getBannerButton ().getButtonText () + "]";
}
} // namespace

TEST (ProgramSelfUpdate, UpdatesKeepsTheOldFileRelaunchesAndTheNextStartRemovesIt)
{
    LocalServer server (TQ_LOCAL_SERVER_PORT);
    server.control (json (R"({"hubVersion": "1.0.3"})"));
    ProgramCopy copy;

    BackgroundProcess first (
        { copy.executable.getFullPathName (), "--install", "no-such-product", "--tab", "Themes" }, copy.environment ());
    // It updates, starts the new executable and quits by itself.
    ASSERT_EQ (first.waitForExit (60000), 0);
    ASSERT_TRUE (pumpUntil ([&] { return copy.record.existsAsFile (); }, 20000));
    auto lines = juce::StringArray::fromLines (copy.record.loadFileAsString ().trim ());
    const auto relaunched = lines[0].getIntValue ();
    lines.remove (0);
    EXPECT_EQ (lines, juce::StringArray ({ "--updated", "--tab", "Themes" }));

    // The stand-in found the old program under "<exe>.old" and put it back; that
    // program, started again, removed the ".old" file at its start.
    EXPECT_TRUE (pumpUntil ([&] { return !oldExecutablePath (copy.executable).exists (); }, 20000));
    EXPECT_TRUE (copy.executable.hasIdenticalContentTo (programFile ()));
    EXPECT_TRUE (alive (relaunched));
    EXPECT_EQ (copy.setting (settingKeys::selfUpdateFailed), "");
    EXPECT_GE (requestsEndingWith (server, "/files/tessaly-quillon-windows.zip"), 1);

    ::kill (relaunched, SIGKILL);
    EXPECT_TRUE (pumpUntil ([&] { return !alive (relaunched); }, 10000));
}

TEST (ProgramSelfUpdate, AWrongChecksumLeavesTheProgramUntouched)
{
    LocalServer server (TQ_LOCAL_SERVER_PORT);
    server.control (json (R"({"hubVersion": "1.0.3", "wrongChecksum": ["hub"]})"));
    ProgramCopy copy;

    BackgroundProcess running ({ copy.executable.getFullPathName () }, copy.environment ());
    // The failed version is remembered (saved a few seconds after the change).
    ASSERT_TRUE (pumpUntil ([&] { return copy.setting (settingKeys::selfUpdateFailed) == "1.0.3"; }, 30000));
    EXPECT_TRUE (running.isRunning ());
    EXPECT_TRUE (copy.executable.hasIdenticalContentTo (programFile ()));
    EXPECT_FALSE (oldExecutablePath (copy.executable).exists ());
    EXPECT_FALSE (copy.record.exists ());
    EXPECT_FALSE (copy.home.child (".config/Tessaly Quillon/self-update").exists ());
    EXPECT_GE (requestsEndingWith (server, "/files/tessaly-quillon-windows.zip"), 1);
}

//==============================================================================
// In this process the running executable is the test itself: the package holds no
// file of its name, so no attempt here gets as far as replacing anything.
TEST_F (LibraryWindow, SelfUpdateBannerThroughTwoFailuresToDownload)
{
    LocalServer server;
    server.control (json (R"({"hubVersion": "1.0.3", "wrongChecksum": ["hub"],
                              "faults": [{"path": "^/files/", "delayMs": 1500, "times": 1}]})"));
    auto& m = open (options (), server.apiBase ());

    // It starts by itself: gold, no button, the version in the text.
    ASSERT_TRUE (pumpUntil ([&] { return m.isSelfUpdating (); }, 20000));
    EXPECT_TRUE (m.getBannerText ().startsWith ("Updating Tessaly Quillon to 1.0.3 ...")) << m.getBannerText ();
    EXPECT_EQ (m.getBannerColour (), palette::gold);
    EXPECT_FALSE (m.getBannerButton ().isVisible ());

    ASSERT_TRUE (pumpUntil ([&] { return !m.isSelfUpdating (); }, 20000));
    EXPECT_EQ (m.getBannerText (),
        "Tessaly Quillon 1.0.3 could not update itself: The download checksum did not match. The package was not "
        "installed.");
    EXPECT_EQ (m.getBannerColour (), palette::amber);
    EXPECT_EQ (m.getBannerButton ().getButtonText (), "UPDATE NOW");
    EXPECT_TRUE (m.getBannerButton ().isVisible ());
    EXPECT_EQ (m.getSelfUpdateAttempts (), 1);
    EXPECT_EQ (settings->getValue (settingKeys::selfUpdateFailed), "1.0.3");

    // A later catalogue leaves the failed version alone: the offer, no new attempt.
    m.refreshCatalogue ();
    ASSERT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));
    EXPECT_FALSE (m.isSelfUpdating ());
    EXPECT_EQ (bannerShown (m), "Tessaly Quillon 1.0.3 is available (you have 1.0.2). [UPDATE NOW]");

    // UPDATE NOW forgets the failed version and tries again; the second failure offers DOWNLOAD.
    server.control (json (R"({"faults": [{"path": "^/files/", "delayMs": 1500, "times": 1}]})"));
    m.getBannerButton ().triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return m.isSelfUpdating (); }, 5000));
    EXPECT_FALSE (settings->containsKey (settingKeys::selfUpdateFailed));
    ASSERT_TRUE (pumpUntil ([&] { return !m.isSelfUpdating (); }, 20000));
    EXPECT_EQ (m.getSelfUpdateAttempts (), 2);
    EXPECT_EQ (m.getBannerButton ().getButtonText (), "DOWNLOAD");
    EXPECT_EQ (settings->getValue (settingKeys::selfUpdateFailed), "1.0.3");
    EXPECT_EQ (requestsEndingWith (server, "/files/tessaly-quillon-windows.zip"), 2);
    EXPECT_FALSE (dataFolder ().getChildFile ("self-update").exists ());
    shot ("banner-self-update-failed");
}

TEST_F (LibraryWindow, SelfUpdateOnlyOfferedForAnUpdatedStartOrAGivenCatalogue)
{
    LocalServer server;
    server.control (json (R"({"hubVersion": "1.0.3"})"));
    for (const auto& extra :
        { juce::StringArray { "--updated" }, juce::StringArray { "--catalog", server.baseUrl () + "/catalog.json" } })
    {
        auto& m = open (options (extra), server.apiBase ());
        ASSERT_TRUE (pumpUntil ([this] { return loaded (); }, 20000)) << extra[0];
        test::pump (300);
        EXPECT_FALSE (m.isSelfUpdating ()) << extra[0];
        EXPECT_EQ (bannerShown (m), "Tessaly Quillon 1.0.3 is available (you have 1.0.2). [UPDATE NOW]") << extra[0];
        EXPECT_EQ (m.getBannerColour (), palette::gold);
        close ();
    }
    EXPECT_EQ (requestsEndingWith (server, "/files/tessaly-quillon-windows.zip"), 0);
}
