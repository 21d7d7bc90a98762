/*
 * Runs child processes on POSIX systems with posix_spawnp. Each child gets the current environment
 * merged with the extra variables, standard input from /dev/null, standard output and error on one
 * given descriptor or /dev/null, and a process group of its own, so killGroup stops it together
 * with whatever it started. runProcess collects the output through a pipe until a deadline.
 * BackgroundProcess keeps the pid and reaps it with waitpid, caching the decoded status in
 * exitCode so that isRunning and waitForExit agree once the child has ended.
 * rerunAsUnprivilegedUser repeats the current test through runuser, using copies of the binaries.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace t0rv4::test
{
namespace
{
// Extra entries are applied last, so they replace inherited variables of the same name. Inherited
// entries without '=' are dropped, and the map sorts the result by name.
std::vector<std::string> environmentWith (const Environment& extra)
{
    std::map<std::string, std::string> merged;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto equals = text.find ('=');
        if (equals != std::string::npos)
            merged[text.substr (0, equals)] = text.substr (equals + 1);
    }
    for (auto& [name, value] : extra)
        merged[name.toStdString()] = value.toStdString();

    std::vector<std::string> result;
    for (auto& [name, value] : merged)
        result.push_back (name + "=" + value);
    return result;
}

// The pointers refer into texts, so texts must outlive the result and stay unchanged. The trailing
// null ends the array as the spawn call requires.
std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back (text.data());
    pointers.push_back (nullptr);
    return pointers;
}

// Starts the program with its output going to outputFd (or /dev/null when -1).
pid_t start (const juce::StringArray& arguments, const Environment& extra, int outputFd)
{
    std::vector<std::string> args;
    for (auto& a : arguments)
        args.push_back (a.toStdString());
    // args and env own the strings that argv and envp point into, and they stay alive until the
    // spawn returns.
    auto env = environmentWith (extra);
    auto argv = pointersTo (args);
    auto envp = pointersTo (env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard input always reads /dev/null, so a child never waits for input.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
    {
        // Output and error share one descriptor, which is how ProcessResult receives them
        // together.
        posix_spawn_file_actions_adddup2 (&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2 (&actions, outputFd, 2);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Own process group, so a kill reaches the program's children too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id equals its pid, and killGroup
    // relies on that.
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = -1;
    // posix_spawnp searches PATH when argv[0] contains no slash. Any failure leaves pid at -1.
    if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

int decodeStatus (int status)
{
    // A normal exit gives its own code, and a death by signal gives 128 plus the signal number, so
    // SIGKILL gives 137.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

// A negative pid signals the whole group set up in start(); the process itself is also signalled
// directly.
void killGroup (pid_t pid)
{
    ::kill (-pid, SIGKILL);
    ::kill (pid, SIGKILL);
}
} // namespace

ProcessResult runProcess (const juce::StringArray& arguments, const Environment& extra, int timeoutMs)
{
    ProcessResult result;
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program. The child receives the write end
    // only through the dup2 onto 1 and 2, whose copies do not carry the flag.
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return result;

    // The parent closes its write end at once, so read returns 0 once every holder of the child's
    // output has closed it.
    const auto pid = start (arguments, extra, pipeFds[1]);
    ::close (pipeFds[1]);
    if (pid < 0)
    {
        ::close (pipeFds[0]);
        return result;
    }

    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
        {
            result.timedOut = true;
            killGroup (pid);
            break;
        }
        pollfd p { pipeFds[0], POLLIN, 0 };
        // Each poll waits at most 100 ms, or the time left, so the deadline is checked often. A
        // poll timeout just loops, and a read of 0 or an error ends collection.
        if (::poll (&p, 1, (int) juce::jmin<juce::uint32> (100, deadline - now)) > 0)
        {
            char buffer[4096];
            const auto n = ::read (pipeFds[0], buffer, sizeof (buffer));
            if (n <= 0)
                break;
            output.write (buffer, (size_t) n);
        }
    }
    ::close (pipeFds[0]);

    // Reaps the child with a blocking waitpid. After a time-out the killed child's status is
    // ignored and the exit code is reported as -1.
    int status = 0;
    ::waitpid (pid, &status, 0);
    result.exitCode = result.timedOut ? -1 : decodeStatus (status);
    result.output = output.toUTF8();
    return result;
}

BackgroundProcess::BackgroundProcess (const juce::StringArray& arguments, const Environment& extra, const juce::File& output)
{
    // O_TRUNC starts the log empty. The dup2 in start gives the child its own copies, so the
    // parent's descriptor can be closed right after spawning.
    const int fd = output == juce::File()
                     ? -1
                     : ::open (output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    processId = start (arguments, extra, fd);
    if (fd >= 0)
        ::close (fd);
}

BackgroundProcess::~BackgroundProcess()
{
    if (isRunning())
    {
        killGroup (processId);
        int status = 0;
        ::waitpid (processId, &status, 0);
    }
}

// A cached exitCode answers later calls without another waitpid on a pid already reaped. With
// WNOHANG, waitpid returns 0 while the child still runs.
bool BackgroundProcess::isRunning() const
{
    if (processId < 0 || exitCode >= 0)
        return false;
    int status = 0;
    if (::waitpid (processId, &status, WNOHANG) != processId)
        return true;
    exitCode = decodeStatus (status);
    return false;
}

// Polls every 5 ms instead of blocking, so the deadline holds. A waitpid error returns -1, just
// like a time-out.
int BackgroundProcess::waitForExit (int timeoutMs)
{
    if (processId < 0)
        return -1;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (exitCode < 0)
    {
        int status = 0;
        const auto done = ::waitpid (processId, &status, WNOHANG);
        if (done == processId)
            exitCode = decodeStatus (status);
        else if (done < 0 || juce::Time::getMillisecondCounter() >= deadline)
            return -1;
        else
            juce::Thread::sleep (5);
    }
    return exitCode;
}

Environment programEnvironment (const TempFolder& home)
{
    // HOME and the XDG folders point into the given home, so the program's settings and data land
    // there.
    return { { "HOME", home.path().getFullPathName() },
             { "XDG_CONFIG_HOME", home.child (".config").getFullPathName() },
             { "XDG_DATA_HOME", home.child (".local/share").getFullPathName() } };
}

void setEnvironmentVariable (const juce::String& name, const juce::String& value)
{
    if (value.isEmpty ())
        ::unsetenv (name.toRawUTF8 ());
    else
        ::setenv (name.toRawUTF8 (), value.toRawUTF8 (), 1);
}

bool runningUnderWine ()
{
    return false;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

std::optional<ProcessResult> rerunAsUnprivilegedUser (const juce::String& userName)
{
    // Only root reruns; any other user gets nullopt and the test goes on in place.
    if (! isRoot())
        return std::nullopt;

    // The build folder may lie where the other user cannot reach it: run copies.
    static TempFolder copies;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto selfCopy = copies.child (self.getFileName());
    const auto programCopy = copies.child ("program").getChildFile (programFile().getFileName());
    if (! selfCopy.existsAsFile())
    {
        self.copyFileTo (selfCopy);
        programCopy.getParentDirectory().createDirectory();
        programFile().copyFileTo (programCopy);
        // 0755 lets the other user enter both folders and run both copies.
        for (auto& f : { copies.path(), programCopy.getParentDirectory(), selfCopy, programCopy })
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    }

    // The filter names only the current test, so the rerun runs just that one.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = juce::String (info->test_suite_name()) + "." + info->name();
    // The rerun finds the program copy through TQ_TEST_PROGRAM, uses /tmp as home and temporary
    // folder, and may take 240000 ms, four minutes.
    return runProcess ({ "runuser", "-u", userName, "--", selfCopy.getFullPathName(), "--gtest_filter=" + filter },
                       { { "TQ_TEST_PROGRAM", programCopy.getFullPathName() },
                         { "HOME", "/tmp" },
                         { "TMPDIR", "/tmp" } },
                       240000);
}
} // namespace t0rv4::test
