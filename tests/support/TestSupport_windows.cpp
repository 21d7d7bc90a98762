/*
 * Provides the Windows versions of the process helpers, with a second route for Wine. A Windows
 * program is started suspended, with inherited NUL input and one output handle. It is placed in a
 * job object and then resumed, so ending the job also ends whatever it started. Under Wine, a host
 * program that is not a Windows executable runs through setsid and /bin/sh instead. That shell
 * writes its pid, and on exit its exit code, into files that isRunning and the destructor read in
 * place of a process handle. runProcess builds on BackgroundProcess and passes the output through
 * a temporary file.
 */
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <climits>
#include <cstdlib>

namespace t0rv4::test
{
namespace
{
// Quoting is left to platform::windowsCommandLine, the same rule the platform tests check. The
// std::wstring gives CreateProcessW the writable buffer it requires.
std::wstring commandLineOf (const juce::StringArray& arguments)
{
    return platform::windowsCommandLine (arguments).toWideCharPointer ();
}

struct NoCase
{
    bool operator() (const juce::String& a, const juce::String& b) const { return a.compareIgnoreCase (b) < 0; }
};

// The current environment with the extra variables; Windows names ignore case.
std::vector<wchar_t> environmentWith (const Environment& extra)
{
    // The map compares names without regard to case, so an extra "Path" replaces an inherited
    // "PATH". Each entry ends in a zero, and one more zero closes the block, as a Unicode
    // environment for CreateProcessW requires.
    std::map<juce::String, juce::String, NoCase> merged;
    if (auto* strings = GetEnvironmentStringsW ())
    {
        for (auto* entry = strings; *entry != 0; entry += wcslen (entry) + 1)
        {
            const juce::String text (entry);
            // Searching from index 1 skips the leading '=' of per-drive entries, so "=C:=C:\x" is
            // split at its second '=' into "=C:" and "C:\x".
            const auto equals = text.indexOfChar (1, '='); // names such as "=C:" begin with one
            if (equals > 0)
                merged[text.substring (0, equals)] = text.substring (equals + 1);
        }
        FreeEnvironmentStringsW (strings);
    }
    for (auto& [name, value] : extra)
        merged[name] = value;

    std::vector<wchar_t> block;
    for (auto& [name, value] : merged)
    {
        const auto entry = name + "=" + value;
        block.insert (
            block.end (), entry.toWideCharPointer (), entry.toWideCharPointer () + wcslen (entry.toWideCharPointer ()));
        block.push_back (0);
    }
    block.push_back (0);
    return block;
}

bool underWine ()
{
    // ntdll exports wine_get_version only under Wine. The lookup is done once and the answer is
    // kept.
    static const bool wine = GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

bool isWindowsPath (const juce::String& text)
{
    return text.length () >= 3 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':'
        && (text[2] == '\\' || text[2] == '/');
}

// Wine: the machine's own path of a Windows path.
juce::String unixPathOf (const juce::String& windowsPath)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    // Looked up once. Where the export is absent, every path comes back unchanged.
    static const auto convert = reinterpret_cast<Convert> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return windowsPath;
    auto* unix = convert (windowsPath.toWideCharPointer ());
    if (unix == nullptr)
        return windowsPath;
    const auto result = juce::String::fromUTF8 (unix);
    // The returned buffer comes from the process heap and is freed after it has been copied.
    HeapFree (GetProcessHeap (), 0, unix);
    return result;
}

// Under Wine, a program that is not a Windows program (the local web server's
// python3) belongs to the machine itself; Wine starts those detached, so they run
// through a shell that records their process group and exit code. Empty otherwise.
juce::String machineProgram (const juce::String& program)
{
    if (!underWine ())
        return {};

    juce::File file;
    wchar_t found[MAX_PATH + 1] = {};
    // SearchPathW appends .exe only to a name without an extension. A bare name it does not find
    // is looked for in the listed folders.
    if (SearchPathW (nullptr, program.toWideCharPointer (), L".exe", MAX_PATH, found, nullptr) != 0)
        file = juce::File (juce::String (found));
    else if (!program.containsAnyOf ("\\/:"))
        for (auto* folder : { "Z:\\usr\\local\\bin", "Z:\\usr\\bin", "Z:\\bin" })
            if (juce::File (folder).getChildFile (program).existsAsFile ())
            {
                file = juce::File (folder).getChildFile (program);
                break;
            }

    if (!file.existsAsFile ())
        return {};
    char magic[2] = {};
    juce::FileInputStream in (file);
    // A file that cannot be read, or that starts with 'M' 'Z', is started the normal Windows way.
    // Only other files get a host path.
    if (!in.openedOk () || in.read (magic, 2) != 2 || (magic[0] == 'M' && magic[1] == 'Z'))
        return {};
    return unixPathOf (file.getFullPathName ());
}

HANDLE openInheritable (const juce::String& path, DWORD access, DWORD disposition)
{
    // The handles are inheritable so they can become the child's standard handles. Full sharing
    // lets other readers, writers and deletion proceed while the child holds the file.
    SECURITY_ATTRIBUTES inherit { sizeof (inherit), nullptr, TRUE };
    return CreateFileW (path.toWideCharPointer (), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Large codes keep only their low 31 bits, so 0xC0000005 becomes 0x40000005.
int exitCodeOf (DWORD code)
{
    // Crash codes (0xC0000005, ...) stay non-zero without turning negative.
    return code > (DWORD)INT_MAX ? (int)(code & 0x7fffffff) : (int)code;
}

// Kills a whole host process group by running the host kill with a negative id. It then waits up
// to two seconds (200 × 10 ms) for the leader's /proc entry to disappear.
void stopMachineProcessGroup (int processGroup)
{
    if (processGroup <= 0)
        return;
    juce::StringArray command { "Z:\\bin\\kill", "-KILL", "--", "-" + juce::String (processGroup) };
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION info {};
    auto line = commandLineOf (command);
    if (CreateProcessW (
            nullptr, line.data (), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
    {
        CloseHandle (info.hThread);
        CloseHandle (info.hProcess);
    }
    const juce::File alive ("Z:\\proc\\" + juce::String (processGroup));
    for (int i = 0; i < 200 && alive.isDirectory (); ++i)
        Sleep (10);
}
} // namespace

BackgroundProcess::BackgroundProcess (
    const juce::StringArray& arguments, const Environment& extra, const juce::File& output)
{
    // With no arguments, processId stays -1, which callers read as a failed start.
    if (arguments.isEmpty ())
        return;

    if (const auto program = machineProgram (arguments[0]); program.isNotEmpty ())
    {
        // Each host-started program gets a unique .code file for its exit code and a sibling .pid
        // file for the shell's pid.
        exitCodeFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("tq-process-"
                                   + juce::String::toHexString (juce::Random::getSystemRandom ().nextInt64 ()),
                               ".code", false);
        const auto pidFile = exitCodeFile.withFileExtension ("pid");
        // The shell writes its own pid first. Because setsid made it a session leader, that pid is
        // also the group id that stopMachineProcessGroup kills. The exit code goes to a .part file
        // and is then renamed, so isRunning never reads a half-written number.
        const juce::String script = "echo $$ > \"$1\"; out=$2; code=$3; shift 3; \"$@\" > \"$out\" 2>&1 < /dev/null; "
                                    "echo $? > \"$code.part\" && mv \"$code.part\" \"$code\"";
        // After the script, "sh" becomes $0, followed by the pid file as $1, the output as $2 and
        // the code file as $3. shift 3 leaves /usr/bin/env, the extra variables, the program and
        // its arguments as "$@".
        juce::StringArray command { "Z:\\usr\\bin\\setsid", "/bin/sh", "-c", script, "sh",
            unixPathOf (pidFile.getFullPathName ()),
            output == juce::File () ? juce::String ("/dev/null") : unixPathOf (output.getFullPathName ()),
            unixPathOf (exitCodeFile.getFullPathName ()), "/usr/bin/env" };
        for (auto& [name, value] : extra)
            command.add (name + "=" + value);
        command.add (program);
        // Drive paths among the arguments are turned into host paths, since the host program
        // cannot use Windows paths.
        for (int i = 1; i < arguments.size (); ++i)
            command.add (isWindowsPath (arguments[i]) ? unixPathOf (arguments[i]) : arguments[i]);

        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION info {};
        auto line = commandLineOf (command);
        // No handles are inherited and no environment block is passed here, so extra variables
        // reach the program only through env.
        if (!CreateProcessW (
                nullptr, line.data (), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
            return;
        CloseHandle (info.hThread);
        CloseHandle (info.hProcess);

        // Waits up to about five seconds (1000 × 5 ms) for the pid file. A file that is missing or
        // empty reads as 0, and without a pid the start counts as failed.
        for (int i = 0; i < 1000 && processId <= 0; ++i)
        {
            processId = pidFile.loadFileAsString ().trim ().getIntValue ();
            if (processId <= 0)
                Sleep (5);
        }
        pidFile.deleteFile ();
        if (processId <= 0)
            processId = -1;
        return;
    }

    HANDLE input = openInheritable ("NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = output == juce::File () ? openInheritable ("NUL", GENERIC_WRITE, OPEN_EXISTING)
                                         : openInheritable (output.getFullPathName (), GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out;
    startup.hStdError = out;

    auto line = commandLineOf (arguments);
    auto environment = environmentWith (extra);
    PROCESS_INFORMATION info {};
    // Suspended until it is in its job, so a kill reaches everything it starts.
    if (CreateProcessW (nullptr, line.data (), nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data (), nullptr, &startup,
            &info))
    {
        // If the job cannot be created or joined, the process still runs, and the destructor falls
        // back to TerminateProcess on it alone.
        auto job = CreateJobObjectW (nullptr, nullptr);
        if (job != nullptr && !AssignProcessToJobObject (job, info.hProcess))
        {
            CloseHandle (job);
            job = nullptr;
        }
        ResumeThread (info.hThread);
        CloseHandle (info.hThread);
        processHandle = info.hProcess;
        jobHandle = job;
        processId = (int)info.dwProcessId;
    }
    // The child holds its own inherited copies, so the parent closes its handles whether or not
    // the start succeeded.
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle (input);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle (out);
}

BackgroundProcess::~BackgroundProcess ()
{
    // A child that still runs is stopped by the route it was started on: host group kill, job, or
    // bare process. Afterwards the destructor waits up to ten seconds on a Windows process handle.
    // Handles and the exit-code file are released even when the child had already ended.
    if (isRunning ())
    {
        if (exitCodeFile != juce::File ())
            stopMachineProcessGroup (processId);
        else if (jobHandle != nullptr)
            TerminateJobObject (jobHandle, 1);
        else
            TerminateProcess (processHandle, 1);
        if (processHandle != nullptr)
            WaitForSingleObject (processHandle, 10000);
    }
    if (processHandle != nullptr)
        CloseHandle (processHandle);
    if (jobHandle != nullptr)
        CloseHandle (jobHandle);
    if (exitCodeFile != juce::File ())
        exitCodeFile.deleteFile ();
}

bool BackgroundProcess::isRunning () const
{
    if (processId < 0 || exitCode >= 0)
        return false;

    // For a host program, an exit-code file means it has finished and a /proc entry for the pid
    // means it still runs. With neither, it is taken to have been killed before the shell could
    // write a code.
    if (exitCodeFile != juce::File ())
    {
        if (exitCodeFile.existsAsFile ())
        {
            exitCode = exitCodeFile.loadFileAsString ().trim ().getIntValue ();
            return false;
        }
        if (juce::File ("Z:\\proc\\" + juce::String (processId)).isDirectory ())
            return true;
        exitCode = 128 + 9; // gone without a word: killed
        return false;
    }

    if (WaitForSingleObject (processHandle, 0) != WAIT_OBJECT_0)
        return true;
    // Starts at 1, so a failed query never reads as success.
    DWORD code = 1;
    GetExitCodeProcess (processHandle, &code);
    exitCode = exitCodeOf (code);
    return false;
}

int BackgroundProcess::waitForExit (int timeoutMs)
{
    if (processId < 0)
        return -1;
    const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
    // Each round waits on the handle for up to 5 ms when one exists, and otherwise sleeps 5 ms.
    // isRunning stores the exit code once the process has ended.
    while (isRunning ())
    {
        if (juce::Time::getMillisecondCounter () >= deadline)
            return -1;
        if (processHandle != nullptr)
            WaitForSingleObject (processHandle, 5);
        else
            Sleep (5);
    }
    return exitCode;
}

ProcessResult runProcess (const juce::StringArray& arguments, const Environment& extra, int timeoutMs)
{
    // The output goes through a file: a program it started and left running may
    // hold the output open, and must not keep this call waiting.
    TempFolder folder;
    const auto outputFile = folder.child ("output.txt");
    ProcessResult result;
    {
        // The inner scope destroys the BackgroundProcess before the output is read, which kills
        // anything left running and closes the handles.
        BackgroundProcess process (arguments, extra, outputFile);
        if (process.pid () < 0)
            return result;
        result.exitCode = process.waitForExit (timeoutMs);
        // A -1 from waitForExit is treated as a time-out.
        result.timedOut = result.exitCode < 0;
    }
    result.output = outputFile.loadFileAsString ();
    return result;
}

// Home, profile and both application data folders all point into the given TempFolder.
Environment programEnvironment (const TempFolder& home)
{
    // The shell folders come from the registry, not from these variables: under
    // Wine each test run has a fresh prefix of its own.
    return { { "HOME", home.path ().getFullPathName () }, { "USERPROFILE", home.path ().getFullPathName () },
        { "APPDATA", home.child ("AppData\\Roaming").getFullPathName () },
        { "LOCALAPPDATA", home.child ("AppData\\Local").getFullPathName () } };
}

// An empty value removes the variable from both copies: _wputenv_s deletes it when given an empty
// value, and SetEnvironmentVariableW deletes it when given null.
void setEnvironmentVariable (const juce::String& name, const juce::String& value)
{
    // The C runtime keeps its own copy (TZ is read from there); both are set.
    _wputenv_s (name.toWideCharPointer (), value.toWideCharPointer ());
    SetEnvironmentVariableW (name.toWideCharPointer (), value.isEmpty () ? nullptr : value.toWideCharPointer ());
}

bool runningUnderWine ()
{
    return underWine ();
}

bool isRoot ()
{
    // An administrator passes most access checks; Wine reports every user as one.
    return IsUserAnAdmin () != FALSE;
}

std::optional<ProcessResult> rerunAsUnprivilegedUser (const juce::String&)
{
    return std::nullopt; // no second account to run as here
}
} // namespace t0rv4::test
