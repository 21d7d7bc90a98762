#include "platform/Platform.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace t0rv4::platform
{
namespace
{
juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File xdgFolder (const char* variable, const juce::String& fallbackBelowHome)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return homeFolder().getChildFile (fallbackBelowHome);
}

// Starts argv[0] (looked up in PATH) with the given arguments; returns its pid or -1.
pid_t spawn (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return -1;

    std::vector<std::string> storage;
    for (auto& argument : arguments)
        storage.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child must not hold on to our standard streams or wait for input.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = -1;
    const auto result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

// Waits for a child at most timeoutMs, testing every 2 ms. -1 when it is still running.
int waitForExit (pid_t pid, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        int status = 0;
        const auto done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        if (done < 0)
            return -1;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return -1;
        juce::Thread::sleep (2);
    }
}

void reapInBackground (pid_t pid)
{
    std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
}

bool programExists (const juce::String& name)
{
    for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {}))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (name).existsAsFile())
            return true;
    return false;
}
} // namespace

juce::File systemProgram (const juce::String& name)
{
    for (auto* folder : { "/usr/bin", "/bin", "/usr/sbin", "/sbin" })
    {
        auto program = juce::File (folder).getChildFile (name);
        if (program.existsAsFile())
            return program;
    }
    return {};
}

juce::File specialFolder (Folder folder)
{
    switch (folder)
    {
        case Folder::appData:       return xdgFolder ("XDG_CONFIG_HOME", ".config");
        case Folder::userProfile:   return homeFolder();
        case Folder::programFiles:  return homeFolder().getChildFile (".local/Program Files");
        case Folder::documents:     return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        case Folder::localAppData:  return xdgFolder ("XDG_DATA_HOME", ".local/share");
    }
    return {};
}

juce::String userName()
{
    if (auto* entry = getpwuid (geteuid()))
        return juce::String::fromUTF8 (entry->pw_name);
    return juce::SystemStats::getLogonName();
}

juce::String physicalHostName()
{
    char name[256] = {};
    if (gethostname (name, sizeof (name) - 1) != 0)
        return {};
    return juce::String::fromUTF8 (name);
}

bool openExternally (const juce::String& addressOrPath)
{
    return startDetached ({ "xdg-open", addressOrPath });
}

bool startDetached (const juce::StringArray& arguments)
{
    const auto pid = spawn (arguments);
    if (pid < 0)
        return false;
    reapInBackground (pid);
    return true;
}

bool runSelfElevated (const juce::StringArray& arguments, int timeoutMs)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    auto runWith = [&] (juce::StringArray command) -> int
    {
        command.add (self);
        command.addArray (arguments);
        const auto pid = spawn (command);
        return pid < 0 ? -1 : waitForExit (pid, timeoutMs);
    };

    if (geteuid() == 0)
        return runWith ({}) == 0;

    // pkexec asks through the desktop's polkit agent: 126 means the user said no,
    // 127 that no agent could ask (then sudo may still know the user).
    if (programExists ("pkexec"))
    {
        const auto code = runWith ({ "pkexec", "--disable-internal-agent" });
        if (code != 127)
            return code == 0;
    }
    if (programExists ("sudo"))
        return runWith ({ "sudo", "-n", "--" }) == 0;
    return false;
}

juce::StringArray grantCommand (const juce::File& folder, const juce::String& account)
{
    // An access entry for the folder and its content, and a default entry that
    // what is created later inherits.
    const auto entry = "u:" + account + ":rwX";
    return { "setfacl", "-R", "-m", entry + ",d:" + entry, folder.getFullPathName() };
}

bool canStartProgram (const juce::String& program)
{
    if (program.containsChar ('/'))
        return juce::File::isAbsolutePath (program) && ::access (program.toRawUTF8(), X_OK) == 0
            && juce::File (program).existsAsFile();
    for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {}))
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
            if (const auto candidate = juce::File (folder).getChildFile (program);
                candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return true;
    return false;
}

bool deletesThroughElevatedShell()
{
    return false;
}

bool createHardLink (const juce::File& existing, const juce::File& newLink)
{
    return ::link (existing.getFullPathName().toRawUTF8(), newLink.getFullPathName().toRawUTF8()) == 0;
}

bool makeExecutable (const juce::File& file)
{
    return file.setExecutePermission (true);
}

bool restrictToOwner (const juce::File& fileOrFolder)
{
    const mode_t mode = fileOrFolder.isDirectory() ? 0700 : 0600;
    return ::chmod (fileOrFolder.getFullPathName().toRawUTF8(), mode) == 0;
}

//==============================================================================
// The first instance listens on an abstract local socket named after the user and
// the home folder; a later start connects and writes its command line.
struct InstanceChannel::Impl
{
    int listener = -1;
    std::thread acceptor;
    std::atomic<bool> stopping { false };

    static sockaddr_un address (socklen_t& length)
    {
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        const auto home = homeFolder().getFullPathName();
        const auto name = "tessaly-quillon-" + juce::String ((int) geteuid()) + "-"
                          + juce::String::toHexString (home.hashCode64());
        // Abstract namespace: a leading zero byte, no file left behind.
        std::memcpy (a.sun_path + 1, name.toRawUTF8(), (size_t) juce::jmin ((int) sizeof (a.sun_path) - 2, (int) name.getNumBytesAsUTF8()));
        length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.getNumBytesAsUTF8());
        return a;
    }

    ~Impl()
    {
        stopping = true;
        if (listener >= 0)
            ::shutdown (listener, SHUT_RDWR);
        if (acceptor.joinable())
            acceptor.join();
        if (listener >= 0)
            ::close (listener);
    }
};

InstanceChannel::InstanceChannel() : impl (std::make_unique<Impl>()) {}
InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::handOverToRunningInstance (const juce::String& commandLine)
{
    socklen_t length = 0;
    const auto a = Impl::address (length);

    impl->listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listener < 0)
        return false;
    if (::bind (impl->listener, reinterpret_cast<const sockaddr*> (&a), length) == 0)
        return ::listen (impl->listener, 8) != 0; // we are the first; an unusable socket lets us run anyway

    ::close (impl->listener);
    impl->listener = -1;

    const auto client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    bool handedOver = false;
    if (::connect (client, reinterpret_cast<const sockaddr*> (&a), length) == 0)
    {
        const auto bytes = commandLine.toStdString();
        handedOver = ::send (client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size()
                  || bytes.empty();
    }
    ::close (client);
    // A name that is taken but does not answer belongs to no running instance.
    return handedOver;
}

void InstanceChannel::listen (std::function<void (const juce::String&)> onHandOver)
{
    if (impl->listener < 0 || impl->acceptor.joinable())
        return;

    impl->acceptor = std::thread ([this, onHandOver = std::move (onHandOver)]
    {
        while (! impl->stopping)
        {
            const auto peer = ::accept4 (impl->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            // Only the same user may hand over a command line.
            ucred credentials {};
            socklen_t size = sizeof (credentials);
            const bool sameUser = ::getsockopt (peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
                               && credentials.uid == geteuid();

            juce::MemoryBlock received;
            char buffer[4096];
            for (ssize_t n; sameUser && received.getSize() < 65536 && (n = ::recv (peer, buffer, sizeof (buffer), 0)) > 0;)
                received.append (buffer, (size_t) n);
            ::close (peer);

            if (sameUser)
                juce::MessageManager::callAsync ([onHandOver, text = received.toString()] { onHandOver (text); });
        }
    });
}
} // namespace t0rv4::platform
