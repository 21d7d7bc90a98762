#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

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

// GetSystemDirectoryW or GetSystemWindowsDirectoryW.
juce::File systemFolder (UINT (WINAPI* query) (LPWSTR, UINT) = GetSystemDirectoryW)
{
    WCHAR folder[MAX_PATH + 1] = {};
    const auto length = query (folder, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    return juce::File (juce::String (folder));
}
} // namespace

juce::File systemProgram (const juce::String& name)
{
    const auto system = systemFolder();
    if (system == juce::File())
        return {};
    // PowerShell keeps its own folder below the system folder.
    const auto program = name == "powershell" ? system.getChildFile ("WindowsPowerShell\\v1.0\\powershell.exe")
                                              : system.getChildFile (name + ".exe");
    return program.existsAsFile() ? program : juce::File();
}

namespace
{
bool shellOpen (const juce::String& file)
{
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof (info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.toWideCharPointer();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW (&info) != FALSE;
}

bool createProcess (const juce::String& program, const juce::String& commandLine)
{
    std::wstring text (commandLine.toWideCharPointer());
    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION info {};
    if (! CreateProcessW (program.toWideCharPointer(), text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info))
        return false;
    CloseHandle (info.hThread);
    CloseHandle (info.hProcess);
    return true;
}
} // namespace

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

void settleUniqueDeviceID()
{
    juce::SystemStats::getUniqueDeviceID(); // read from the system, no program is started
}

juce::String requestingUserName()
{
    return userName();
}

juce::File requestingUserFolder (Folder folder)
{
    return specialFolder (folder);
}

bool isLink (const juce::File& item)
{
    // The reparse point itself is opened, not what it leads to.
    const auto path = item.getFullPathName();
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return true;

    const auto handle = CreateFileW (path.toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILE_ATTRIBUTE_TAG_INFO tag {};
    const auto read = GetFileInformationByHandleEx (handle, FileAttributeTagInfo, &tag, sizeof (tag));
    CloseHandle (handle);
    return read && ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || tag.ReparseTag != 0);
}

// Each item is looked at just before it is copied; CopyFileW is told to fail
// rather than replace anything. The administrator may read anything: only what lies
// below the profile folder is taken, where the files the program downloaded are.
bool copyWithoutLinks (const juce::File& source, const juce::File& target)
{
    if (! source.isAChildOf (specialFolder (Folder::userProfile)))
        return false;
    if (isLink (source) || isLink (target) || target.exists())
        return false;
    if (! source.isDirectory())
        return source.existsAsFile()
            && CopyFileW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(), TRUE);
    if (! target.createDirectory())
        return false;
    for (const auto& child : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
        if (! copyWithoutLinks (child, target.getChildFile (child.getFileName())))
            return false;
    return true;
}

bool deleteWithoutLinks (const juce::File& item)
{
    // A junction or link inside is removed itself, never what it points to.
    return item.deleteRecursively (false) || ! (item.exists() || isLink (item));
}

bool openExternally (const juce::String& addressOrPath)
{
    if (juce::URL::isProbablyAWebsiteURL (addressOrPath))
        return juce::URL (addressOrPath).launchInDefaultBrowser();
    return juce::File (addressOrPath).startAsProcess();
}

bool startProgram (const juce::File& program)
{
    return juce::File::isAbsolutePath (program.getFullPathName()) && shellOpen (program.getFullPathName());
}

bool revealFile (const juce::File& file)
{
    // Explorer reads "/select," itself; a Windows path cannot hold a double quote.
    const auto path = file.getFullPathName();
    const auto explorer = systemFolder (GetSystemWindowsDirectoryW).getChildFile ("explorer.exe");
    if (path.containsChar ('"') || ! explorer.existsAsFile())
        return false;
    return createProcess (explorer.getFullPathName(),
                          "\"" + explorer.getFullPathName() + "\" /select,\"" + path + "\"");
}

bool startDetached (const juce::StringArray& arguments)
{
    // Quoted here rather than by juce::ChildProcess, which drops empty arguments and
    // mangles a quoted one that ends in a backslash.
    // The program is named by its full path, so nothing is searched for it.
    if (arguments.isEmpty() || ! juce::File::isAbsolutePath (arguments[0]))
        return false;
    std::wstring commandLine (windowsCommandLine (arguments).toWideCharPointer());

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION info {};
    if (! CreateProcessW (arguments[0].toWideCharPointer(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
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

juce::String grantableAccount (const juce::String& account)
{
    // One user account; groups such as Everyone or Users are refused.
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD sidSize = sizeof (sid);
    WCHAR domain[256] = {};
    DWORD domainSize = 256;
    SID_NAME_USE use {};
    if (account.isEmpty()
        || ! LookupAccountNameW (nullptr, account.toWideCharPointer(), sid, &sidSize, domain, &domainSize, &use)
        || use != SidTypeUser)
        return {};
    return account;
}

juce::StringArray grantCommand (const juce::File& folder, const juce::String& account)
{
    // Modify rights inherited by files (OI) and sub-folders (CI), applied to the
    // existing content (/T), without success messages (/Q).
    return { systemProgram ("icacls").getFullPathName(), folder.getFullPathName(), "/grant", account + ":(OI)(CI)M",
             "/T", "/Q" };
}

bool canStartProgram (const juce::String& program)
{
    return juce::File::isAbsolutePath (program) && juce::File (program).existsAsFile();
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
