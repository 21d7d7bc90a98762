#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace t0rv4;

namespace
{
// Points HOME (and the XDG variables) at a folder for the lifetime of the object.
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        for (auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            saved.emplace_back (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DATA_HOME");
    }
    ~ScopedHome()
    {
        for (auto& [name, value] : saved)
            value.isEmpty() ? ::unsetenv (name) : ::setenv (name, value.toRawUTF8(), 1);
    }

private:
    std::vector<std::pair<const char*, juce::String>> saved;
};
} // namespace

TEST (PlatformFolders, SpecialFoldersLieBelowTheHomeFolder)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    home.child (".config/user-dirs.dirs").create();
    home.child ("Dokumente").createDirectory();
    home.child (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    const struct { platform::Folder folder; const char* expected; } cases[] = {
        { platform::Folder::userProfile, "" },
        { platform::Folder::appData, ".config" },
        { platform::Folder::localAppData, ".local/share" },
        { platform::Folder::programFiles, ".local/Program Files" },
        { platform::Folder::documents, "Dokumente" },
    };
    for (auto& c : cases)
        EXPECT_EQ (platform::specialFolder (c.folder).getFullPathName(),
                   (*c.expected == 0 ? home.path() : home.child (c.expected)).getFullPathName())
            << c.expected;
}

TEST (PlatformFolders, XdgVariablesWinWhenAbsolute)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    ::setenv ("XDG_CONFIG_HOME", "/somewhere/config", 1);
    ::setenv ("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ (platform::specialFolder (platform::Folder::appData).getFullPathName(), "/somewhere/config");
    EXPECT_EQ (platform::specialFolder (platform::Folder::localAppData), home.child (".local/share"));
}

TEST (PlatformElevation, RefusedElevationAnswersFalseAtOnce)
{
    if (auto rerun = test::rerunAsUnprivilegedUser())
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    // No polkit agent and no sudo rights for this user: nothing may wait for an answer.
    EXPECT_FALSE (platform::runSelfElevated ({ "--elevated-delete", "/nonexistent" }, 300000));
}

TEST (PlatformFiles, MakeExecutableSetsTheBit)
{
    test::TempFolder folder;
    const auto file = folder.child ("tool");
    file.replaceWithText ("#!/bin/sh\n");
    EXPECT_TRUE (platform::makeExecutable (file));
    EXPECT_EQ (::access (file.getFullPathName().toRawUTF8(), X_OK), 0);
}

TEST (PlatformOpen, AddressesReachTheOpenerAsOneArgument)
{
    // A stand-in xdg-open earlier in PATH records what it was given.
    test::TempFolder folder;
    const auto record = folder.child ("opened.txt");
    const auto opener = folder.child ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.path().getFullPathName() + ":" + savedPath).toRawUTF8(), 1);

    const juce::String addresses[] = { "https://example.com/details.php?pro_id=a b", "/tmp/My Folder; rm -rf x", "$(id)" };
    for (auto& address : addresses)
        EXPECT_TRUE (platform::openExternally (address));
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);

    ASSERT_TRUE (test::pumpUntil ([&] { return juce::StringArray::fromLines (record.loadFileAsString().trim()).size() == 3; }));
    juce::StringArray expected;
    for (auto& address : addresses)
        expected.add ("1|" + address);
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trim()), expected);
}

TEST (PlatformInstance, SecondStartHandsItsCommandLineOver)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());

    platform::InstanceChannel first;
    ASSERT_FALSE (first.handOverToRunningInstance ("first"));
    juce::String received;
    first.listen ([&] (const juce::String& commandLine) { received = commandLine; });

    platform::InstanceChannel second;
    EXPECT_TRUE (second.handOverToRunningInstance ("--tab Themes \"x y\""));
    EXPECT_TRUE (test::pumpUntil ([&] { return received.isNotEmpty(); }));
    EXPECT_EQ (received, "--tab Themes \"x y\"");
}

TEST (PlatformInstance, ChannelIsFreeAgainAfterTheFirstEnds)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    {
        platform::InstanceChannel first;
        ASSERT_FALSE (first.handOverToRunningInstance ({}));
        first.listen ([] (const juce::String&) {});
    }
    platform::InstanceChannel next;
    EXPECT_FALSE (next.handOverToRunningInstance ({}));
}
