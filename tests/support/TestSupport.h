#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>

// Shared helpers for the tests: folders, the local web server, child processes
// and the message loop.
namespace t0rv4::test
{
/** The source tree and the built program. */
juce::File sourceFolder();
juce::File programFile();

/** A fresh folder below the system's temporary folder, deleted with its content. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const juce::File& path() const { return folder; }
    juce::File child (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

struct ProcessResult
{
    int exitCode = -1;   // -1 when it could not start
    bool timedOut = false;
    juce::String output; // standard output and standard error together
};

using Environment = std::map<juce::String, juce::String>;

/** Runs a program (looked up in PATH when not a path) with extra environment
    variables; kills it after timeoutMs. */
ProcessResult runProcess (const juce::StringArray& arguments, const Environment& extra = {}, int timeoutMs = 60000);

/** Starts a program in the background; the returned handle kills it when destroyed. */
class BackgroundProcess
{
public:
    /** Output goes to the given file, or nowhere. */
    BackgroundProcess (const juce::StringArray& arguments, const Environment& extra = {}, const juce::File& output = {});
    ~BackgroundProcess();
    bool isRunning() const;
    /** Waits for it to end; the exit code, or -1 after the time-out. */
    int waitForExit (int timeoutMs);
    int pid() const { return processId; }

private:
    int processId = -1;
    mutable int exitCode = -1;
    void* processHandle = nullptr; // Windows: the process and the job holding it and its children
    void* jobHandle = nullptr;
    juce::File exitCodeFile;       // Windows under Wine, for a Linux program: where it leaves its exit code
    JUCE_DECLARE_NON_COPYABLE (BackgroundProcess)
};

/** The environment for running the real program in isolation: its own home folder
    (so data, settings and plug-in folders stay inside it) and the display of the test. */
Environment programEnvironment (const TempFolder& home);

/** The local web server of tests/server on 127.0.0.1; port 0 picks a free one. */
class LocalServer
{
public:
    explicit LocalServer (int port = 0);
    ~LocalServer();

    int port() const { return serverPort; }
    juce::String baseUrl() const;   // "http://127.0.0.1:PORT"
    juce::String apiBase() const;   // baseUrl + "/api/v1/index.php"

    /** Sets fault switches (see tests/server/README.md); returns the server's answer. */
    juce::var control (const juce::var& switches) const;
    void reset() const;
    /** The requests the server saw, oldest first. */
    juce::var requests() const;

private:
    TempFolder state;
    std::unique_ptr<BackgroundProcess> process;
    int serverPort = 0;
};

/** Runs the message loop until condition is true or timeoutMs pass; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** A display without a window manager lacks atoms that JUCE's windows refer to. The
    program's own error handler forgives those errors; a test process that opens
    windows calls this to do the same. */
void tolerateDisplayErrors ();

/** Runs the message loop for a while. */
void pump (int milliseconds);

/** Sets a variable of this process's environment, where both the C runtime and
    the system's own calls read it; an empty value removes it. */
void setEnvironmentVariable (const juce::String& name, const juce::String& value);

/** True for a Windows build running under Wine, whose system calls fall short of
    Windows in a few places; false everywhere else. */
bool runningUnderWine ();

/** Root ignores permission bits. A test that needs a real refusal calls this first:
    when running as root it runs the same test again as the unprivileged user "tqtest"
    and returns that run's result; otherwise it returns std::nullopt and the test goes on. */
std::optional<ProcessResult> rerunAsUnprivilegedUser (const juce::String& userName = "tqtest");
bool isRoot();
} // namespace t0rv4::test
