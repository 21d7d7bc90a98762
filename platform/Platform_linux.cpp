#include "platform/Platform.h"

#include "platform/BoundedRead.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Starts argv[0], an absolute path, with the given arguments; returns its pid or -1.
pid_t spawn (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || ! arguments[0].startsWithChar ('/'))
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
    const auto result = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

void reapInBackground (pid_t pid)
{
    std::thread ([pid] { int status = 0; waitpid (pid, &status, 0); }).detach();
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
        {
            reapInBackground (pid);
            return -1;
        }
        juce::Thread::sleep (2);
    }
}

// Through pkexec or sudo, root acts for the user those name; the variables are
// set by them, not by the user who asked.
std::optional<passwd> requestingAccount (std::vector<char>& storage)
{
    if (geteuid() != 0)
        return std::nullopt;

    for (auto* variable : { "PKEXEC_UID", "SUDO_UID" })
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
        if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 9)
            continue;

        passwd entry {};
        passwd* found = nullptr;
        storage.assign (16384, 0);
        if (getpwuid_r ((uid_t) value.getLargeIntValue(), &entry, storage.data(), storage.size(), &found) == 0
            && found != nullptr && entry.pw_dir != nullptr && entry.pw_dir[0] == '/')
            return entry;
        return std::nullopt;
    }
    return std::nullopt;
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

void settleUniqueDeviceID()
{
    juce::SystemStats::getUniqueDeviceID();

    // Its programs have ended or are ending: their output was read to the end.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    for (int status = 0; juce::Time::getMillisecondCounter() < deadline;)
    {
        const auto reaped = waitpid (-1, &status, WNOHANG);
        if (reaped < 0)
            break;
        if (reaped == 0)
            juce::Thread::sleep (1);
    }
}

juce::String requestingUserName()
{
    std::vector<char> storage;
    if (const auto account = requestingAccount (storage))
        return juce::String::fromUTF8 (account->pw_name);
    return userName();
}

juce::File requestingUserFolder (Folder folder)
{
    std::vector<char> storage;
    const auto account = requestingAccount (storage);
    if (! account)
        return specialFolder (folder);

    const juce::File home (juce::String::fromUTF8 (account->pw_dir));
    switch (folder)
    {
        case Folder::appData:       return home.getChildFile (".config");
        case Folder::userProfile:   return home;
        case Folder::programFiles:  return home.getChildFile (".local/Program Files");
        case Folder::documents:     return home.getChildFile ("Documents");
        case Folder::localAppData:  return home.getChildFile (".local/share");
    }
    return {};
}

bool isLink (const juce::File& item)
{
    struct stat info {};
    return ::lstat (item.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

namespace
{
// Whether the user root acts for may do what wanted (4 read, 1 search or run) with
// the item, by its owner, group and permission bits; other groups do not count.
bool permits (const struct stat& info, const passwd& user, mode_t wanted)
{
    const auto shift = info.st_uid == user.pw_uid ? 6 : info.st_gid == user.pw_gid ? 3 : 0;
    return ((info.st_mode >> shift) & wanted) == wanted;
}

bool permitsOpened (int fd, const passwd* user, mode_t wanted)
{
    struct stat info {};
    return user == nullptr || (::fstat (fd, &info) == 0 && permits (info, *user, wanted));
}

// Opens a path one component at a time from the root, following no link on the way;
// with a user, only through folders that user may enter.
int openWithoutLinks (const juce::File& item, int flags, const passwd* user = nullptr)
{
    auto components = juce::StringArray::fromTokens (item.getFullPathName(), "/", {});
    components.removeEmptyStrings();
    auto fd = ::open ("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < components.size(); ++i)
    {
        if (! permitsOpened (fd, user, 01))
        {
            ::close (fd);
            return -1;
        }
        const auto last = i == components.size() - 1;
        const auto next = ::openat (fd, components[i].toRawUTF8(), (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        ::close (fd);
        fd = next;
    }
    return fd;
}

bool writeAll (int fd, const char* data, ssize_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, (size_t) size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies what source is open on into targetFolder as name; both sides by descriptor,
// so nothing renamed or linked in meanwhile can redirect it. With a reader, only what
// that user may read is copied.
bool copyOpened (int source, int targetFolder, const char* name, const passwd* reader)
{
    struct stat info {};
    if (::fstat (source, &info) != 0)
        return false;
    if (reader != nullptr && ! permits (info, *reader, S_ISDIR (info.st_mode) ? 05 : 04))
        return false;
    const auto mode = (mode_t) (info.st_mode & 0777);

    if (S_ISREG (info.st_mode))
    {
        const auto out = ::openat (targetFolder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (out < 0)
            return false;
        bool ok = ::fchmod (out, mode) == 0;
        char buffer[65536];
        for (ssize_t n; ok && (n = ::read (source, buffer, sizeof (buffer))) != 0;)
            ok = n > 0 && writeAll (out, buffer, n);
        return (::close (out) == 0) && ok;
    }
    if (! S_ISDIR (info.st_mode) || ::mkdirat (targetFolder, name, 0700) != 0)
        return false;

    const auto folder = ::openat (targetFolder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    auto* listing = folder >= 0 ? ::fdopendir (::dup (source)) : nullptr;
    bool ok = listing != nullptr;
    while (ok)
    {
        const auto* entry = ::readdir (listing);
        if (entry == nullptr)
            break;
        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;
        // Not blocking: a pipe opens at once, and is then refused as no plain file.
        const auto child = ::openat (source, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        ok = child >= 0 && copyOpened (child, folder, entry->d_name, reader);
        if (child >= 0)
            ::close (child);
    }
    if (listing != nullptr)
        ::closedir (listing);
    ok = ok && ::fchmod (folder, mode) == 0;
    if (folder >= 0)
        ::close (folder);
    return ok;
}
} // namespace

bool copyWithoutLinks (const juce::File& source, const juce::File& target)
{
    // Root reads whatever it likes: acting for a user, it copies only what that user could read.
    std::vector<char> storage;
    const auto account = requestingAccount (storage);
    const auto* reader = account ? &*account : nullptr;

    const auto from = openWithoutLinks (source, O_RDONLY | O_NONBLOCK, reader);
    const auto into = openWithoutLinks (target.getParentDirectory(), O_RDONLY | O_DIRECTORY);
    const bool ok = from >= 0 && into >= 0 && copyOpened (from, into, target.getFileName().toRawUTF8(), reader);
    for (auto fd : { from, into })
        if (fd >= 0)
            ::close (fd);
    return ok;
}

namespace
{
// Removes name from the folder open as folder, a folder with all it holds; a link is
// removed as itself.
bool removeAt (int folder, const char* name)
{
    if (::unlinkat (folder, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR)
        return false;

    const auto fd = ::openat (folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    auto* listing = fd >= 0 ? ::fdopendir (fd) : nullptr;
    if (listing == nullptr)
    {
        if (fd >= 0)
            ::close (fd);
        return false;
    }
    bool ok = true;
    while (const auto* entry = ::readdir (listing))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            ok = removeAt (::dirfd (listing), entry->d_name) && ok;
    ::closedir (listing);
    return ok && ::unlinkat (folder, name, AT_REMOVEDIR) == 0;
}
} // namespace

bool deleteWithoutLinks (const juce::File& item)
{
    const auto folder = openWithoutLinks (item.getParentDirectory(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return ! (item.exists() || item.isSymbolicLink());
    const auto gone = removeAt (folder, item.getFileName().toRawUTF8());
    ::close (folder);
    return gone;
}

bool openExternally (const juce::String& addressOrPath)
{
    return startDetached ({ systemProgram ("xdg-open").getFullPathName(), addressOrPath });
}

bool startProgram (const juce::File& program)
{
    return startDetached ({ program.getFullPathName() });
}

bool revealFile (const juce::File& file)
{
    return openExternally (file.getParentDirectory().getFullPathName());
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
    if (const auto pkexec = systemProgram ("pkexec"); pkexec.existsAsFile())
    {
        const auto code = runWith ({ pkexec.getFullPathName(), "--disable-internal-agent" });
        if (code != 127)
            return code == 0;
    }
    if (const auto sudo = systemProgram ("sudo"); sudo.existsAsFile())
        return runWith ({ sudo.getFullPathName(), "-n", "--" }) == 0;
    return false;
}

juce::String grantableAccount (const juce::String& account)
{
    // The rights go to the user who asked, whatever name the command line gives.
    const auto user = requestingUserName();
    return account == user ? user : juce::String();
}

juce::StringArray grantCommand (const juce::File& folder, const juce::String& account)
{
    // An access entry for the folder and its content, and a default entry that
    // what is created later inherits. "-P": no link is followed, not even a folder
    // swapped for one after it was checked.
    const auto entry = "u:" + account + ":rwX";
    return { systemProgram ("setfacl").getFullPathName(), "-R", "-P", "-m", entry + ",d:" + entry, folder.getFullPathName() };
}

bool canStartProgram (const juce::String& program)
{
    return program.startsWithChar ('/') && juce::File (program).existsAsFile()
        && ::access (program.toRawUTF8(), X_OK) == 0;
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
// The first instance listens on a socket file in the user's private runtime folder
// (an abstract name when there is none), named after the home folder; a later start
// connects and writes its command line. Each side checks that the other is the same user.
namespace
{
constexpr int peerTimeoutMs = 1000;

void setTimeouts (int socket)
{
    timeval timeout { peerTimeoutMs / 1000, (peerTimeoutMs % 1000) * 1000 };
    ::setsockopt (socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));
    ::setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));
}

bool peerIsSameUser (int socket)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return ::getsockopt (socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
}

// $XDG_RUNTIME_DIR counts only as a real folder of this user that nobody else may enter.
juce::File privateRuntimeFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    struct stat info {};
    if (! path.startsWithChar ('/') || ::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode)
        || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return {};
    return juce::File (path);
}
} // namespace

struct InstanceChannel::Impl
{
    int listener = -1;
    juce::File socketFile; // set while this instance owns the socket file
    std::thread acceptor;
    std::atomic<bool> stopping { false };

    struct Address
    {
        sockaddr_un a {};
        socklen_t length = 0;
        juce::File file;
    };

    static Address address()
    {
        Address result;
        result.a.sun_family = AF_UNIX;
        const auto home = homeFolder().getFullPathName();
        const auto name = "tessaly-quillon-" + juce::String::toHexString (home.hashCode64());

        if (const auto folder = privateRuntimeFolder(); folder != juce::File())
        {
            const auto path = folder.getChildFile (name + ".socket").getFullPathName();
            if (path.getNumBytesAsUTF8() < sizeof (result.a.sun_path))
            {
                std::memcpy (result.a.sun_path, path.toRawUTF8(), path.getNumBytesAsUTF8());
                result.length = (socklen_t) (offsetof (sockaddr_un, sun_path) + path.getNumBytesAsUTF8() + 1);
                result.file = juce::File (path);
                return result;
            }
        }

        // Abstract namespace: a leading zero byte, no file left behind; any user may
        // take such a name, hence the uid in it and the checks on both sides.
        const auto abstractName = "tessaly-quillon-" + juce::String ((int) geteuid()) + "-"
                                  + juce::String::toHexString (home.hashCode64());
        const auto size = (size_t) juce::jmin ((int) sizeof (result.a.sun_path) - 2, (int) abstractName.getNumBytesAsUTF8());
        std::memcpy (result.a.sun_path + 1, abstractName.toRawUTF8(), size);
        result.length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + size);
        return result;
    }

    bool startListening (const Address& address)
    {
        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0)
            return false;
        if (::bind (listener, reinterpret_cast<const sockaddr*> (&address.a), address.length) == 0)
        {
            socketFile = address.file;
            if (::listen (listener, 8) == 0)
                return true;
        }
        stopListening();
        return false;
    }

    void stopListening()
    {
        if (listener >= 0)
            ::close (listener);
        listener = -1;
        if (socketFile != juce::File())
            ::unlink (socketFile.getFullPathName().toRawUTF8());
        socketFile = juce::File();
    }

    ~Impl()
    {
        stopping = true;
        if (listener >= 0)
            ::shutdown (listener, SHUT_RDWR);
        if (acceptor.joinable())
            acceptor.join();
        stopListening();
    }
};

InstanceChannel::InstanceChannel() : impl (std::make_unique<Impl>()) {}
InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::handOverToRunningInstance (const juce::String& commandLine)
{
    const auto address = Impl::address();
    if (impl->startListening (address))
        return false;

    const auto client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    setTimeouts (client);

    bool handedOver = false;
    if (::connect (client, reinterpret_cast<const sockaddr*> (&address.a), address.length) == 0)
    {
        // Only a listener of this same user is a running instance of ours.
        if (peerIsSameUser (client))
        {
            const auto bytes = commandLine.toStdString();
            handedOver = bytes.empty()
                      || ::send (client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
        }
    }
    else if (errno == ECONNREFUSED && address.file != juce::File())
    {
        // A socket file that nobody listens on was left by an instance that ended abruptly.
        ::unlink (address.file.getFullPathName().toRawUTF8());
        impl->startListening (address);
    }
    ::close (client);
    // Whatever could not be handed over runs here.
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

            // Only the same user may hand over a command line, and a peer that keeps
            // silent, or sends a trickle, is given up after a second.
            const bool sameUser = peerIsSameUser (peer);
            setTimeouts (peer);
            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) peerTimeoutMs;

            juce::MemoryBlock received;
            bool complete = false;
            char buffer[4096];
            while (sameUser && received.getSize() < 65536 && juce::Time::getMillisecondCounter() < deadline)
            {
                const auto n = ::recv (peer, buffer, sizeof (buffer), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                complete = n == 0;
                if (n <= 0)
                    break;
                received.append (buffer, (size_t) n);
            }
            ::close (peer);

            if (sameUser && complete)
                juce::MessageManager::callAsync (
                    [onHandOver, text = utf8Text (received).value_or (juce::String())] { onHandOver (text); });
        }
    });
}
} // namespace t0rv4::platform
