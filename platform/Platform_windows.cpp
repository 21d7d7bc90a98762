#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

namespace t0rv4::platform
{
namespace
{
juce::File shellFolder (int csidl)
{
    WCHAR path[MAX_PATH + 1] = {};
    if (! SHGetSpecialFolderPathW (nullptr, path, csidl, FALSE))
        return {};
    return juce::File (juce::String (path));
}
} // namespace

juce::File systemProgram (const juce::String& name)
{
    WCHAR folder[MAX_PATH + 1] = {};
    auto length = GetSystemDirectoryW (folder, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    auto program = juce::File (juce::String (folder)).getChildFile (name + ".exe");
    return program.existsAsFile() ? program : juce::File();
}

juce::File specialFolder (Folder folder)
{
    switch (folder)
    {
        case Folder::appData:       return shellFolder (CSIDL_APPDATA);
        case Folder::userProfile:   return shellFolder (CSIDL_PROFILE);
        case Folder::programFiles:  return shellFolder (CSIDL_PROGRAM_FILES);
        case Folder::documents:     return shellFolder (CSIDL_PERSONAL);
        case Folder::localAppData:  return shellFolder (CSIDL_LOCAL_APPDATA);
    }
    return {};
}

juce::String userName()
{
    WCHAR name[256] = {};
    DWORD size = 255;
    if (! GetUserNameW (name, &size))
        return {};
    return juce::String (name);
}

juce::String physicalHostName()
{
    WCHAR name[128] = {};
    DWORD size = 127;
    if (! GetComputerNameExW (ComputerNamePhysicalDnsHostname, name, &size))
        return {};
    return juce::String (name);
}

bool openExternally (const juce::String& addressOrPath)
{
    if (juce::URL::isProbablyAWebsiteURL (addressOrPath))
        return juce::URL (addressOrPath).launchInDefaultBrowser();
    return juce::File (addressOrPath).startAsProcess();
}

bool startDetached (const juce::StringArray& arguments)
{
    // Quoted here rather than by juce::ChildProcess, which drops empty arguments and
    // mangles a quoted one that ends in a backslash.
    if (arguments.isEmpty())
        return false;
    std::wstring commandLine (windowsCommandLine (arguments).toWideCharPointer());

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION info {};
    if (! CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return false;
    CloseHandle (info.hThread);
    CloseHandle (info.hProcess);
    return true;
}

bool runSelfElevated (const juce::StringArray& arguments, int timeoutMs)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto parameters = quoteElevatedParameters (arguments);

    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof (info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = self.toWideCharPointer();
    info.lpParameters = parameters.toWideCharPointer();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;

    if (! ShellExecuteExW (&info) || info.hProcess == nullptr)
        return false;

    WaitForSingleObject (info.hProcess, (DWORD) timeoutMs);
    DWORD exitCode = 1;
    GetExitCodeProcess (info.hProcess, &exitCode);
    CloseHandle (info.hProcess);
    return exitCode == 0;
}

juce::StringArray grantCommand (const juce::File& folder, const juce::String& account)
{
    // Modify rights inherited by files (OI) and sub-folders (CI), applied to the
    // existing content (/T), without success messages (/Q).
    return { "icacls", folder.getFullPathName(), "/grant", account + ":(OI)(CI)M", "/T", "/Q" };
}

bool canStartProgram (const juce::String&)
{
    return true; // CreateProcess reports a program it cannot start
}

bool deletesThroughElevatedShell()
{
    return true;
}

bool createHardLink (const juce::File& existing, const juce::File& newLink)
{
    return CreateHardLinkW (newLink.getFullPathName().toWideCharPointer(),
                            existing.getFullPathName().toWideCharPointer(), nullptr) != FALSE;
}

bool makeExecutable (const juce::File&)
{
    return true;
}

bool restrictToOwner (const juce::File&)
{
    return true; // the user's application-data folders are private to the user already
}

// JUCE hands a second start's command line to the running instance itself here.
struct InstanceChannel::Impl {};

InstanceChannel::InstanceChannel() : impl (std::make_unique<Impl>()) {}
InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::handOverToRunningInstance (const juce::String&)
{
    return false;
}

void InstanceChannel::listen (std::function<void (const juce::String&)>) {}
} // namespace t0rv4::platform
