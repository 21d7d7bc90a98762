/*
 * Linux tests for the platform layer. They cover special folders derived from HOME and the XDG
 * variables, elevation and the requesting user, executable bits, starting programs without PATH
 * lookup, link detection, and copying and deleting without following links. They also cover the
 * single-instance channel: a channel calls handOverToRunningInstance first and listens only when
 * that returns false, then a later channel hands its command line to the first. Two scoped helpers
 * point HOME and XDG_RUNTIME_DIR at temporary folders and restore the variables when destroyed.
 * Some tests need root and rerun themselves as an unprivileged account.
 */
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace t0rv4;

namespace
{
// Points HOME (and the XDG variables) at a folder for the lifetime of the object.
class ScopedHome
{
public:
    // Saves the three variables before changing them so the destructor can put them back.
    // XDG_CONFIG_HOME and XDG_DATA_HOME are removed so that only HOME decides the folders.
    explicit ScopedHome (const juce::File& home)
    {
        for (auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
            saved.emplace_back (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DATA_HOME");
    }
    // An empty saved value is restored as unset, since getEnvironmentVariable with an empty
    // default returns the same for an empty variable and a missing one.
    ~ScopedHome()
    {
        for (auto& [name, value] : saved)
            value.isEmpty() ? ::unsetenv (name) : ::setenv (name, value.toRawUTF8(), 1);
    }

private:
    // Variable names paired with the values found at construction; the names are string literals,
    // so the pointers stay valid.
    std::vector<std::pair<const char*, juce::String>> saved;
};
} // namespace

TEST (PlatformFolders, SpecialFoldersLieBelowTheHomeFolder)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    // create makes the .config folder first, and the following line gives the file content that
    // maps the documents folder to a non-default name.
    home.child (".config/user-dirs.dirs").create();
    home.child ("Dokumente").createDirectory();
    home.child (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    // An empty expectation means the home folder itself. The other entries are paths below it,
    // with documents taken from user-dirs.dirs after $HOME is expanded.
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
    // An absolute XDG_CONFIG_HOME is used as it stands, while the relative XDG_DATA_HOME is
    // ignored and the default below HOME applies. ScopedHome's destructor restores both variables.
    EXPECT_EQ (platform::specialFolder (platform::Folder::appData).getFullPathName(), "/somewhere/config");
    EXPECT_EQ (platform::specialFolder (platform::Folder::localAppData), home.child (".local/share"));
}

TEST (PlatformElevation, RefusedElevationAnswersFalseAtOnce)
{
    // A value means this process started a copy of the test as an unprivileged user and only
    // checks that copy's exit code. Without a value, the body below runs.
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
    // access tests X_OK for this process's own user, who created the file.
    EXPECT_EQ (::access (file.getFullPathName().toRawUTF8(), X_OK), 0);
}

// Children of this process that ended but were never waited for.
int zombieChildren()
{
    // Counts each /proc entry whose stat line shows state Z with this process as its parent.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
    {
        std::ifstream stream (entry.path() / "stat");
        std::string line;
        std::getline (stream, line);
        // The fields are taken after the last ")" because the command name in parentheses may
        // itself contain spaces or parentheses. Field 0 is then the state and field 1 the parent's
        // process id. Entries that are not processes give an empty line, so no fields, and are
        // skipped.
        const auto fields = juce::StringArray::fromTokens (juce::String (line).fromLastOccurrenceOf (")", false, false).trim(), " ", {});
        if (fields.size() > 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) ::getpid())
            ++count;
    }
    return count;
}

TEST (PlatformOpen, OnlyTheSystemsOwnOpenerIsStarted)
{
    // A stand-in xdg-open earlier in PATH is never run.
    test::TempFolder folder;
    const auto record = folder.child ("opened.txt");
    const auto opener = folder.child ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\necho \"$@\" >> '" + record.getFullPathName() + "'\n", false, false, "\n");
    opener.setExecutePermission (true);

    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.path().getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    // The path does not exist; the call only has to start the opener, and PATH is restored right
    // after.
    EXPECT_TRUE (platform::openExternally (folder.child ("not there").getFullPathName()));
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);

    EXPECT_TRUE (platform::systemProgram ("xdg-open").getFullPathName().startsWith ("/usr/bin/"));
    // Reaching zero zombie children within ten seconds shows the started opener was reaped.
    EXPECT_TRUE (test::pumpUntil ([] { return zombieChildren() == 0; }, 10000));
    EXPECT_FALSE (record.exists());
}

TEST (PlatformProcesses, DetachedStartPassesEachArgumentAndReapsTheChild)
{
    test::TempFolder folder;
    const auto record = folder.child ("record.txt");
    const auto program = folder.child ("record-arguments");
    // The script writes to a .part file and renames it at the end. The record therefore appears
    // only when complete, and the wait below never reads half of it.
    program.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record.getFullPathName()
                                 + ".part'\nmv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                             false, false, "\n");
    program.setExecutePermission (true);

    // Each argument must reach the program as exactly one word. Spaces, shell syntax, an empty
    // string, a tab and quotes are all passed without a shell interpreting them.
    const juce::StringArray payload { "with space", "$(id)", "", "tab\there", "; rm -rf x", "\"quoted\"" };
    juce::StringArray arguments { program.getFullPathName() };
    arguments.addArray (payload);
    ASSERT_TRUE (platform::startDetached (arguments));
    ASSERT_TRUE (test::pumpUntil ([&] { return record.existsAsFile(); }));
    juce::String expected;
    for (auto& argument : payload)
        expected << "[" << argument << "]";
    EXPECT_EQ (record.loadFileAsString(), expected);
    EXPECT_TRUE (test::pumpUntil ([] { return zombieChildren() == 0; }, 10000));

    // Nothing is looked up in PATH.
    EXPECT_FALSE (platform::startDetached ({ "sh", "-c", "exit 0" }));
    // A relative path fails just like the bare sh above, and canStartProgram accepts only the
    // absolute path.
    EXPECT_FALSE (platform::startProgram (juce::File::createFileWithoutCheckingPath ("relative/program")));
    EXPECT_FALSE (platform::canStartProgram ("sh"));
    EXPECT_TRUE (platform::canStartProgram ("/bin/sh"));
}

TEST (PlatformFiles, LinksAreSeenAsLinks)
{
    test::TempFolder folder;
    folder.child ("real").createDirectory();
    ASSERT_TRUE (folder.child ("real").createSymbolicLink (folder.child ("link"), true));
    EXPECT_TRUE (platform::isLink (folder.child ("link")));
    EXPECT_FALSE (platform::isLink (folder.child ("real")));
    EXPECT_FALSE (platform::isLink (folder.child ("missing")));
    ASSERT_TRUE (folder.child ("missing").createSymbolicLink (folder.child ("dangling"), true));
    // A link whose target does not exist is still reported as a link.
    EXPECT_TRUE (platform::isLink (folder.child ("dangling")));
}

TEST (PlatformElevation, TheRequestingUserComesFromSudoNotFromHome)
{
    // The user lookups below need accounts that only root can act for.
    if (! test::isRoot())
        GTEST_SKIP() << "only root acts for another user";
    const juce::String saved[] = { juce::SystemStats::getEnvironmentVariable ("SUDO_UID", {}),
                                   juce::SystemStats::getEnvironmentVariable ("PKEXEC_UID", {}) };
    ::unsetenv ("PKEXEC_UID");
    ::setenv ("SUDO_UID", "1002", 1);
    // HOME points at a fresh folder, so any answer taken from HOME would differ from the expected
    // account home.
    test::TempFolder home;
    ScopedHome scoped (home.path());

    const juce::File tqelev ("/home/tqelev");
    // The test machine is expected to have uid 1002 under this name, with its home in /home.
    EXPECT_EQ (platform::requestingUserName(), "tqelev");
    EXPECT_EQ (platform::requestingUserFolder (platform::Folder::userProfile), tqelev);
    EXPECT_EQ (platform::requestingUserFolder (platform::Folder::programFiles), tqelev.getChildFile (".local/Program Files"));
    EXPECT_EQ (platform::requestingUserFolder (platform::Folder::localAppData), tqelev.getChildFile (".local/share"));
    // A normal account can be granted to, while root and "users" both give an empty result.
    EXPECT_EQ (platform::grantableAccount ("tqelev"), "tqelev");
    EXPECT_EQ (platform::grantableAccount ("root"), "");
    EXPECT_EQ (platform::grantableAccount ("users"), "");

    ::setenv ("PKEXEC_UID", "1001", 1); // pkexec's word counts first
    EXPECT_EQ (platform::requestingUserName(), "tqtest");
    ::setenv ("PKEXEC_UID", "x1", 1);
    // A PKEXEC_UID that is not a number is ignored, and SUDO_UID applies again.
    EXPECT_EQ (platform::requestingUserName(), "tqelev");

    ::unsetenv ("PKEXEC_UID");
    ::unsetenv ("SUDO_UID");
    // With neither variable set, the requesting user is this process's own user, and folders come
    // from HOME.
    EXPECT_EQ (platform::requestingUserName(), platform::userName());
    EXPECT_EQ (platform::requestingUserFolder (platform::Folder::userProfile), home.path());
    // Only values that were set before are restored, since both variables were unset just above.
    for (auto [name, value] : { std::pair { "SUDO_UID", saved[0] }, std::pair { "PKEXEC_UID", saved[1] } })
        if (value.isNotEmpty())
            ::setenv (name, value.toRawUTF8(), 1);
}

TEST (PlatformInstance, SecondStartHandsItsCommandLineOver)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());

    platform::InstanceChannel first;
    // False means no instance is running, so this channel becomes the listener.
    ASSERT_FALSE (first.handOverToRunningInstance ("first"));
    juce::String received;
    first.listen ([&] (const juce::String& commandLine) { received = commandLine; });

    platform::InstanceChannel second;
    // The whole command line, quotes and spaces included, must arrive unchanged.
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
    // The first channel was destroyed and nobody listens, so this start runs itself instead of
    // handing over.
    EXPECT_FALSE (next.handOverToRunningInstance ({}));
}

namespace
{
// Points XDG_RUNTIME_DIR at a private folder of this user for the lifetime of the object.
class ScopedRuntimeFolder
{
public:
    // The member folder is constructed before saved, and the body then restricts it to its owner,
    // as a private runtime folder requires.
    ScopedRuntimeFolder() : saved (juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}))
    {
        ::chmod (folder.path().getFullPathName().toRawUTF8(), 0700);
        ::setenv ("XDG_RUNTIME_DIR", folder.path().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedRuntimeFolder()
    {
        saved.isEmpty() ? ::unsetenv ("XDG_RUNTIME_DIR") : ::setenv ("XDG_RUNTIME_DIR", saved.toRawUTF8(), 1);
    }
    // JUCE's folder listing leaves sockets out.
    juce::Array<juce::File> sockets() const
    {
        // Collects only the sockets directly inside the folder.
        juce::Array<juce::File> found;
        for (const auto& entry : std::filesystem::directory_iterator (folder.path().getFullPathName().toStdString()))
            if (entry.is_socket())
                found.add (juce::File (juce::String (entry.path().string())));
        return found;
    }
    // Public so that tests can change its permissions.
    const test::TempFolder folder;

private:
    juce::String saved;
};

// A bare local socket at a path; listening or not.
int socketAt (const juce::File& path, bool listening)
{
    // Returns the descriptor, or -1 when bind or listen fails. A socket that is bound but not
    // listening leaves a file nobody can connect to, as after an abrupt end.
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most one byte less than its size is copied, so the path always
    // ends in a zero.
    std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || (listening && ::listen (fd, 4) != 0))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

int connectTo (const juce::File& path)
{
    // Returns a connected descriptor or -1, and the caller closes it.
    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

TEST (PlatformInstance, TheSocketLivesInThePrivateRuntimeFolder)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    ScopedRuntimeFolder runtime;
    juce::File socket;
    {
        platform::InstanceChannel first;
        ASSERT_FALSE (first.handOverToRunningInstance ({}));
        // Exactly one socket file is expected in the runtime folder while the first channel runs.
        ASSERT_EQ (runtime.sockets().size(), 1);
        socket = runtime.sockets()[0];

        // Left as if the first had ended abruptly: no one listens on the file.
    }
    // Destroying the channel removed its socket file, and the next lines recreate it bound but
    // without a listener.
    EXPECT_FALSE (socket.exists());
    const auto stale = socketAt (socket, false);
    ASSERT_GE (stale, 0);
    ::close (stale);
    ASSERT_TRUE (socket.exists());

    platform::InstanceChannel next;
    // Connecting to the stale file fails, so this channel treats the name as free and replaces the
    // file.
    EXPECT_FALSE (next.handOverToRunningInstance ({})); // runs, and takes the name over
    juce::String received;
    next.listen ([&] (const juce::String& commandLine) { received = commandLine; });
    platform::InstanceChannel third;
    EXPECT_TRUE (third.handOverToRunningInstance ("--tab Themes"));
    EXPECT_TRUE (test::pumpUntil ([&] { return received == "--tab Themes"; }));

    // A runtime folder that others may enter is not used.
    ::chmod (runtime.folder.path().getFullPathName().toRawUTF8(), 0755);
    // With mode 0755 others may enter the folder, so this channel neither reaches the listener
    // already there nor creates a second socket.
    platform::InstanceChannel elsewhere;
    EXPECT_FALSE (elsewhere.handOverToRunningInstance ({}));
    EXPECT_EQ (runtime.sockets().size(), 1);
}

TEST (PlatformInstance, ASilentPeerNeitherBlocksHandOversNorQuitting)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    ScopedRuntimeFolder runtime;

    int silent = -1;
    {
        platform::InstanceChannel first;
        ASSERT_FALSE (first.handOverToRunningInstance ({}));
        juce::StringArray received;
        first.listen ([&] (const juce::String& commandLine) { received.add (commandLine); });

        // This peer connects and never sends anything while a second channel hands its command
        // line over.
        silent = connectTo (runtime.sockets()[0]);
        ASSERT_GE (silent, 0);
        platform::InstanceChannel second;
        EXPECT_TRUE (second.handOverToRunningInstance ("after the silent one"));
        EXPECT_TRUE (test::pumpUntil ([&] { return received.contains ("after the silent one"); }, 5000));
        // Only the real command line is received; the silent connection yields nothing.
        EXPECT_EQ (received, juce::StringArray { "after the silent one" });

        ::close (silent);
        // A new silent peer is left connected when the scope ends, so the first channel is
        // destroyed while that connection is still open.
        silent = connectTo (runtime.sockets()[0]);
        ASSERT_GE (silent, 0);
    }
    const auto started = juce::Time::getMillisecondCounter();
    ::close (silent);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
}

TEST (PlatformInstance, APeerSendingATrickleIsGivenUpAfterASecond)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    ScopedRuntimeFolder runtime;

    platform::InstanceChannel first;
    ASSERT_FALSE (first.handOverToRunningInstance ({}));
    juce::StringArray received;
    first.listen ([&] (const juce::String& commandLine) { received.add (commandLine); });

    // A byte now and then, never the end: each read returns before its time-out.
    const auto trickle = connectTo (runtime.sockets()[0]);
    ASSERT_GE (trickle, 0);
    // done is atomic because the sender thread reads it while this thread sets it.
    std::atomic<bool> done { false };
    std::thread sender ([&]
    {
        while (! done)
        {
            ::send (trickle, "x", 1, MSG_NOSIGNAL);
            juce::Thread::sleep (200);
        }
    });

    platform::InstanceChannel second;
    EXPECT_TRUE (second.handOverToRunningInstance ("after the trickle"));
    EXPECT_TRUE (test::pumpUntil ([&] { return received.contains ("after the trickle"); }, 5000));
    // The trickled bytes never form a command line, so only the second channel's text arrives.
    EXPECT_EQ (received, juce::StringArray { "after the trickle" });
    done = true;
    // The thread is joined before trickle is closed, so it never sends on a closed descriptor.
    sender.join();
    ::close (trickle);
}

// As the unprivileged test user, with a listener of root's at the name it would use.
TEST (PlatformInstance, NoHandOverToAListenerOfAnotherUser)
{
    // As root, the test sets up the listener, reruns itself as the other account and then checks
    // what reached the listener. The other account's run takes the branch below.
    if (test::isRoot())
    {
        // The name is the one the other user's start computes from its home folder.
        const auto* account = getpwnam ("tqtest");
        ASSERT_NE (account, nullptr);
        // A random folder name avoids clashes with other entries in /tmp.
        const auto folder = juce::File ("/tmp").getChildFile ("tq-runtime-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        const auto home = juce::String::fromUTF8 (account->pw_dir);
        // The name depends on the other account's home folder through hashCode64, matching what
        // that account's channel computes.
        const auto socket = folder.getChildFile ("tessaly-quillon-" + juce::String::toHexString (home.hashCode64()) + ".socket");
        const auto listener = socketAt (socket, true);
        ASSERT_GE (listener, 0);
        ::chmod (socket.getFullPathName().toRawUTF8(), 0777);
        // Mode 0777 on the socket lets the other account connect, so only the channel's own checks
        // can prevent a hand-over. Handing the folder to that account with mode 0700 lets it pass
        // as that account's private runtime folder.
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), account->pw_uid, account->pw_gid), 0);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

        // runuser sets up XDG_RUNTIME_DIR itself, so the folder travels under another name.
        ::setenv ("TQ_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
        const auto rerun = test::rerunAsUnprivilegedUser ("tqtest");
        ::unsetenv ("TQ_RUNTIME_DIR");
        ASSERT_TRUE (rerun.has_value());
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;

        // It may have looked, but it handed nothing over.
        ::fcntl (listener, F_SETFL, O_NONBLOCK);
        // Non-blocking accept and recv drain whatever connected and arrived, without waiting. The
        // loops end when no peer or no byte is left.
        juce::MemoryBlock received;
        for (int peer; (peer = ::accept (listener, nullptr, nullptr)) >= 0; ::close (peer))
        {
            char buffer[256];
            for (ssize_t n; (n = ::recv (peer, buffer, sizeof (buffer), MSG_DONTWAIT)) > 0;)
                received.append (buffer, (size_t) n);
        }
        EXPECT_EQ (received.getSize(), 0u) << received.toString();
        ::close (listener);
        folder.deleteRecursively();
        return;
    }
    // In the rerun, the folder arrives through TQ_RUNTIME_DIR. When that variable is missing, this
    // run was not started by the root branch.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TQ_RUNTIME_DIR", {});
    if (folder.isEmpty())
        GTEST_SKIP() << "needs root to set up another user's listener";
    ::setenv ("XDG_RUNTIME_DIR", folder.toRawUTF8(), 1);

    platform::InstanceChannel channel;
    const auto started = juce::Time::getMillisecondCounter();
    // The hand-over must fail, and must do so within three seconds.
    EXPECT_FALSE (channel.handOverToRunningInstance ("--tab Themes"));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 3000u);
}

// Without a private runtime folder the name is an abstract one, which any user may
// take first: a start whose own listener cannot be set up still runs.
TEST (PlatformInstance, AStartThatCannotListenStillRuns)
{
    test::TempFolder home;
    ScopedHome scoped (home.path());
    const auto savedRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    ::unsetenv ("XDG_RUNTIME_DIR");

    // The abstract name is this user's effective id and the hash of the home path, in the form the
    // channel uses when XDG_RUNTIME_DIR is unset.
    const auto name = "tessaly-quillon-" + juce::String ((int) ::geteuid()) + "-"
                      + juce::String::toHexString (home.path().getFullPathName().hashCode64());
    const auto squatter = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the zeroed address, which makes the name abstract; the name
    // follows without a closing zero.
    std::memcpy (address.sun_path + 1, name.toRawUTF8(), name.getNumBytesAsUTF8());
    // The address length covers only the leading zero and the name bytes, because an abstract name
    // is matched on its exact length.
    ASSERT_EQ (::bind (squatter, reinterpret_cast<const sockaddr*> (&address),
                       (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.getNumBytesAsUTF8())), 0);

    platform::InstanceChannel channel;
    // The squatter is bound but not listening, so no hand-over can happen and the channel cannot
    // take the name either.
    EXPECT_FALSE (channel.handOverToRunningInstance ("--tab Themes"));
    channel.listen ([] (const juce::String&) {}); // nothing to listen on: does nothing

    ::close (squatter);
    if (savedRuntime.isNotEmpty())
        ::setenv ("XDG_RUNTIME_DIR", savedRuntime.toRawUTF8(), 1);
}

TEST (PlatformFiles, CopiesWithoutLinksKeepingProgramBits)
{
    test::TempFolder folder;
    const auto source = folder.child ("App");
    source.getChildFile ("bin").createDirectory();
    source.getChildFile ("bin/tool").replaceWithText ("#!/bin/sh\n");
    ::chmod (source.getChildFile ("bin/tool").getFullPathName().toRawUTF8(), 04750);
    source.getChildFile (".hidden").replaceWithText ("h");

    const auto target = folder.child ("copy/App");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (platform::copyWithoutLinks (source, target));
    EXPECT_EQ (target.getChildFile (".hidden").loadFileAsString(), "h");
    struct stat info {};
    ASSERT_EQ (::stat (target.getChildFile ("bin/tool").getFullPathName().toRawUTF8(), &info), 0);
    // The source had mode 04750, that is set-user-id plus owner and group bits; the copy keeps
    // 0750 and drops set-user-id.
    EXPECT_EQ (info.st_mode & 07777, 0750u);

    // The target now exists, so a second copy fails instead of replacing it.
    EXPECT_FALSE (platform::copyWithoutLinks (source, target)); // nothing is replaced
    ASSERT_TRUE (juce::File ("/etc/hostname").createSymbolicLink (source.getChildFile ("bin/host"), true));
    // A single link anywhere in the source tree makes the whole copy fail.
    EXPECT_FALSE (platform::copyWithoutLinks (source, folder.child ("copy/Other")));
    // Copying the link itself also fails, and the next line checks that nothing was left at the
    // target.
    EXPECT_FALSE (platform::copyWithoutLinks (source.getChildFile ("bin/host"), folder.child ("copy/host")));
    EXPECT_FALSE (folder.child ("copy/host").exists());
}

TEST (PlatformFiles, DeletesWithoutFollowingLinks)
{
    test::TempFolder folder;
    const auto outside = folder.child ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("keep"));
    const auto doomed = folder.child ("Doomed.vst3");
    doomed.getChildFile ("Contents/deep/x.txt").create();
    ASSERT_TRUE (outside.createSymbolicLink (doomed.getChildFile ("Contents/linked"), true));

    // The doomed tree holds a link to outside; deleting the tree removes the link but not the
    // folder it points to.
    EXPECT_TRUE (platform::deleteWithoutLinks (doomed));
    EXPECT_FALSE (doomed.exists());
    EXPECT_EQ (outside.getChildFile ("keep.txt").loadFileAsString(), "keep");

    // A link along the path is not gone through.
    ASSERT_TRUE (outside.createSymbolicLink (folder.child ("via"), true));
    // via is a link to outside, so deleting a file through it is refused and the file stays.
    EXPECT_FALSE (platform::deleteWithoutLinks (folder.child ("via/keep.txt")));
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());

    // A path that never existed counts as deleted.
    EXPECT_TRUE (platform::deleteWithoutLinks (folder.child ("never there")));
}
