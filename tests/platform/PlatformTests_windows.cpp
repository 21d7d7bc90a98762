/*
 * Checks the Windows side of platform:: against the system itself: special folders against
 * environment variables, the user name, detached and elevated starts, system program lookup,
 * account grants, the notification-area check and link detection. The process tests start this
 * same executable again with a filter that runs only the disabled PlatformChild test. That child
 * records its arguments, as CommandLineToArgvW splits them, into a JSON file, then sleeps and
 * exits with the code it was asked for. The parent reads the file back through recorded() and
 * compares it with what it passed, so the quoting done by platform:: is checked end to end.
 */
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

using namespace t0rv4;

namespace
{
// The running test executable, which the process tests start again as the recording child.
juce::File self ()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

// The arguments that start this test executable as the recording child below.
juce::StringArray childArguments (int exitCode, int sleepMs, const juce::File& record)
{
    // --gtest_also_run_disabled_tests is needed because the child test's name starts with
    // DISABLED_, and the filter keeps every other test out of the child run. For example,
    // childArguments (1, 0, f) ends with "--exit-code=1", "--sleep-ms=0" and "--record=" followed
    // by f's full path. The program path is not included; callers add it only where the call needs
    // it.
    return { "--gtest_also_run_disabled_tests", "--gtest_filter=PlatformChild.DISABLED_RecordsItsArguments",
        "--exit-code=" + juce::String (exitCode), "--sleep-ms=" + juce::String (sleepMs),
        "--record=" + record.getFullPathName () };
}

// What the child found on its command line, as the C runtime splits it.
juce::StringArray recorded (const juce::File& record)
{
    juce::StringArray arguments;
    // A missing or half-written record does not parse to an array, so the result is empty; the
    // pump loops rely on this and keep waiting until the list is non-empty.
    const auto parsed = juce::JSON::parse (record.loadFileAsString ());
    if (auto* list = parsed.getArray ())
        for (auto& argument : *list)
            arguments.add (argument.toString ());
    return arguments;
}

bool isAbsoluteWindowsPath (const juce::String& path)
{
    // Accepts only a drive letter followed by a colon and a backslash, so "C:\Users" passes while
    // a UNC path or "C:/x" does not.
    return path.length () >= 3 && juce::CharacterFunctions::isLetter (path[0]) && path.substring (1, 3) == ":\\";
}
} // namespace

// Not a test of its own: the tests below start this executable with it, as the
// program that an elevated or detached start runs. (A command line with
// "--elevated-" in it would make the executable the elevated instance instead.)
TEST (PlatformChild, DISABLED_RecordsItsArguments)
{
    int count = 0;
    // The wide command line is read instead of argv, so non-ANSI characters in the payload
    // survive. Index 0 is the program and is left out of the record.
    auto** argv = CommandLineToArgvW (GetCommandLineW (), &count);
    juce::Array<juce::var> arguments;
    juce::File record;
    int exitCode = 0;
    int sleepMs = 0;
    // The control arguments are recorded too, so the parent can compare the whole list it passed.
    for (int i = 1; i < count; ++i)
    {
        const juce::String argument (argv[i]);
        arguments.add (argument);
        // fromFirstOccurrenceOf keeps everything after the first '=', so a record path that itself
        // contains '=' stays whole.
        if (argument.startsWith ("--record="))
            record = juce::File (argument.fromFirstOccurrenceOf ("=", false, false));
        else if (argument.startsWith ("--exit-code="))
            exitCode = argument.fromFirstOccurrenceOf ("=", false, false).getIntValue ();
        else if (argument.startsWith ("--sleep-ms="))
            sleepMs = argument.fromFirstOccurrenceOf ("=", false, false).getIntValue ();
    }
    LocalFree (argv);

    // The sleep comes before the record is written, so a record on disk shows that the child has
    // finished its wait.
    Sleep ((DWORD)sleepMs);
    // Without a --record argument nothing is written.
    if (record != juce::File ())
        record.replaceWithText (juce::JSON::toString (arguments, true));
    // ExitProcess ends the process at once with the requested code, so gtest's own result never
    // becomes the exit code the parent judges.
    ExitProcess ((UINT)exitCode);
}

TEST (PlatformFolders, ShellFoldersAreTheUsersOwn)
{
    // Each folder must be an absolute drive path. A folder paired with a variable must also equal
    // that variable's value, ignoring case. Documents has no variable to compare with.
    const struct
    {
        platform::Folder folder;
        const char* variable;
    } cases[] = {
        { platform::Folder::appData, "APPDATA" },
        { platform::Folder::localAppData, "LOCALAPPDATA" },
        { platform::Folder::userProfile, "USERPROFILE" },
        { platform::Folder::programFiles, "ProgramW6432" },
        { platform::Folder::documents, nullptr },
    };
    for (auto& c : cases)
    {
        const auto path = platform::specialFolder (c.folder).getFullPathName ();
        EXPECT_TRUE (isAbsoluteWindowsPath (path)) << path;
        if (c.variable != nullptr)
        {
            EXPECT_TRUE (path.equalsIgnoreCase (juce::SystemStats::getEnvironmentVariable (c.variable, {})))
                << c.variable << ": " << path;
        }
    }
    // The user's folders lie in the profile, whatever the letters' case.
    const auto profile = platform::specialFolder (platform::Folder::userProfile).getFullPathName ().toLowerCase ();
    for (auto folder : { platform::Folder::appData, platform::Folder::localAppData })
        EXPECT_TRUE (platform::specialFolder (folder).getFullPathName ().toLowerCase ().startsWith (profile + "\\"));
}

TEST (PlatformSystem, UserNameIsTheLogonName)
{
    EXPECT_TRUE (platform::userName ().equalsIgnoreCase (juce::SystemStats::getEnvironmentVariable ("USERNAME", {})))
        << platform::userName ();
}

TEST (PlatformFiles, NothingToMarkExecutable)
{
    test::TempFolder folder;
    // makeExecutable must report success and leave the file's content as it was.
    const auto file = folder.child ("tool.exe");
    file.replaceWithText ("MZ");
    EXPECT_TRUE (platform::makeExecutable (file));
    EXPECT_EQ (file.loadFileAsString (), "MZ");
}

TEST (PlatformInstance, TheFrameworkHandsOverInstead)
{
    // With the first channel still alive, neither channel hands anything over, so both calls
    // return false.
    platform::InstanceChannel first;
    EXPECT_FALSE (first.handOverToRunningInstance ("first"));
    platform::InstanceChannel second;
    EXPECT_FALSE (second.handOverToRunningInstance ("second"));
}

TEST (PlatformProcesses, DetachedStartPassesEachArgumentUnchanged)
{
    test::TempFolder folder;
    const auto record = folder.child ("record.json");
    // The payload covers the quoting cases: an empty argument, an embedded quote, one and two
    // trailing backslashes, a tab, a UNC path and non-ASCII text given as UTF-8 bytes.
    const juce::StringArray payload { "plain", "with space", "", "quote\"inside", "C:\\My Folder\\", "ends in two\\\\",
        "tab\there", "\\\\server\\share\\x.vst3",
        juce::String (juce::CharPointer_UTF8 ("\xc3\xbcmlaut \xe2\x98\x83")) };
    auto arguments = childArguments (0, 0, record);
    arguments.addArray (payload);
    // startDetached takes the program as its first element, unlike runSelfElevated, which starts
    // this executable itself.
    arguments.insert (0, self ().getFullPathName ());

    ASSERT_TRUE (platform::startDetached (arguments));
    // startDetached does not wait, so the test pumps for up to 30 seconds until the child has
    // written a non-empty record.
    ASSERT_TRUE (test::pumpUntil ([&] { return record.existsAsFile () && recorded (record).size () > 0; }, 30000));
    // The child records from index 1 on, so the program path is dropped before comparing.
    arguments.remove (0);
    EXPECT_EQ (recorded (record), arguments);
}

TEST (PlatformProcesses, DetachedStartOfAMissingProgramFails)
{
    test::TempFolder folder;
    EXPECT_FALSE (platform::startDetached ({ folder.child ("missing.exe").getFullPathName () }));
    // An empty list names no program and must fail as well.
    EXPECT_FALSE (platform::startDetached ({}));
}

// Wine starts a "runas" request without asking anyone; the consent prompt itself
// is Windows' own and is not exercised here.
TEST (PlatformElevation, ElevatedStartRunsThisProgramAndAnswersByItsExitCode)
{
    // Each case runs the child elevated with a requested exit code: 0 must give true, while 1 and
    // 259 must give false. The record must match the passed arguments exactly, the child-control
    // ones included.
    const struct
    {
        juce::StringArray payload;
        int exitCode;
        bool expected;
    } cases[] = {
        { { "--copy", "C:\\A B\\x.vst3", "D:\\y" }, 0, true },
        { { "--remove", "" }, 1, false },
        // Each argument arrives whole: quotes, tabs and a closing backslash included.
        { { "\"already quoted\"", "x\" \"--remove\" \"C:\\Windows", "C:\\A B\\", "tab\there" }, 0, true },
        { {}, 259, false },
    };
    for (auto& c : cases)
    {
        test::TempFolder folder;
        const auto record = folder.child ("record.json");
        // No program path is added here, because runSelfElevated starts the running executable, so
        // the record holds exactly these arguments.
        auto arguments = childArguments (c.exitCode, 0, record);
        arguments.addArray (c.payload);

        // The 60-second limit is far above the child's zero sleep, so the answer comes from the
        // exit code and not from the time-out.
        EXPECT_EQ (platform::runSelfElevated (arguments, 60000), c.expected) << arguments.joinIntoString (" ");
        EXPECT_EQ (recorded (record), arguments);
    }
}

TEST (PlatformElevation, ElevatedStartGivesUpAfterItsTimeOut)
{
    test::TempFolder folder;
    const auto record = folder.child ("record.json");
    const auto started = juce::Time::getMillisecondCounter ();
    // The child sleeps 4000 ms against a 500 ms limit, so the call must return false. It must also
    // return within 3500 ms, which shows it stopped waiting before the child ended.
    EXPECT_FALSE (platform::runSelfElevated (childArguments (0, 4000, record), 500));
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 3500u);
    // The child is left running and finishes on its own.
    EXPECT_TRUE (test::pumpUntil ([&] { return record.existsAsFile (); }, 30000));
}

TEST (PlatformProcesses, SystemProgramsByTheirFullPath)
{
    // Only the system folder's own programs, never one found through PATH.
    const auto system = platform::systemProgram ("cmd").getParentDirectory ();
    // The folder holding cmd is taken as the system folder and must be an absolute drive path.
    ASSERT_TRUE (isAbsoluteWindowsPath (system.getFullPathName ())) << system.getFullPathName ();
    // A program that is absent comes back as an empty File and is skipped; any program that is
    // found must lie in the system folder.
    for (auto* name : { "icacls", "tar", "powershell" })
    {
        const auto program = platform::systemProgram (name);
        if (program != juce::File ())
        {
            EXPECT_TRUE (program.isAChildOf (system)) << program.getFullPathName ();
        }
    }
    const auto grant = platform::grantCommand (juce::File ("C:\\x\\Tessaly Music Group"), "ann");
    // grantCommand's program must either be empty or come from the system folder.
    EXPECT_TRUE (grant[0].isEmpty () || juce::File (grant[0]).isAChildOf (system)) << grant[0];
    EXPECT_FALSE (platform::systemProgram ("no-such-program-tq").exists ());

    // A bare program name is refused by both startDetached and canStartProgram, while the full
    // path of the same program is accepted.
    EXPECT_FALSE (platform::startDetached ({ "cmd.exe", "/c", "exit" }));
    EXPECT_FALSE (platform::canStartProgram ("cmd.exe"));
    EXPECT_TRUE (platform::canStartProgram (platform::systemProgram ("cmd").getFullPathName ()));
    // A relative file is refused.
    EXPECT_FALSE (platform::startProgram (juce::File::createFileWithoutCheckingPath ("relative.exe")));

    // START goes through the shell's "open" verb; a small system program ends by itself.
    const auto hostname = platform::systemProgram ("hostname");
    ASSERT_TRUE (hostname.existsAsFile ());
    // hostname ends by itself, so starting it leaves nothing running. A missing program inside the
    // system folder must give false.
    EXPECT_TRUE (platform::startProgram (hostname));
    EXPECT_FALSE (platform::startProgram (system.getChildFile ("no-such-program-tq.exe")));
}

TEST (PlatformElevation, GrantsGoToSingleUserAccountsOnly)
{
    // The user's own account passes through unchanged, while group names and the empty name map to
    // an empty string.
    EXPECT_EQ (platform::grantableAccount (platform::userName ()), platform::userName ());
    for (auto* group : { "Everyone", "Users", "Administrators", "" })
        EXPECT_EQ (platform::grantableAccount (group), "") << group;
}

// The notification-area check asks the shell itself whether it holds the icon.
TEST (PlatformTray, OnlyAnIconTheShellAddedCounts)
{
    // A null icon must be answered with false.
    EXPECT_FALSE (platform::isInNotificationArea (nullptr));

    // A zero-size static window without WS_VISIBLE gives the icon an owner; it is destroyed at the
    // end.
    const auto window = CreateWindowExW (0, L"STATIC", L"tray test", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE (window, nullptr);
    NOTIFYICONDATAW icon {};
    icon.cbSize = sizeof (icon);
    icon.hWnd = window;
    // The shell identifies an icon by its window and ID, so the same structure later removes it.
    icon.uID = 7;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconW (nullptr, MAKEINTRESOURCEW (32512)); // the standard application icon
    lstrcpyW (icon.szTip, L"tray test");

    EXPECT_FALSE (platform::isInNotificationArea (&icon)); // not added yet
    const bool added = Shell_NotifyIconW (NIM_ADD, &icon) != FALSE;
    // Adding can fail, so the expected answer follows the result of NIM_ADD, and the icon is
    // deleted only when it was added.
    EXPECT_EQ (platform::isInNotificationArea (&icon), added);
    if (added)
        Shell_NotifyIconW (NIM_DELETE, &icon);
    // Once deleted, the icon must no longer count as held by the shell.
    EXPECT_FALSE (platform::isInNotificationArea (&icon));
    DestroyWindow (window);
}

TEST (PlatformFiles, ReparsePointsAreSeenAsLinks)
{
    test::TempFolder folder;
    folder.child ("real").createDirectory ();
    // Neither a plain folder nor a path that does not exist is a link.
    EXPECT_FALSE (platform::isLink (folder.child ("real")));
    EXPECT_FALSE (platform::isLink (folder.child ("missing")));
    // The extra flag allows link creation without elevation where the system permits it. When
    // creation fails or the link does not show up, the test is skipped rather than failed.
    if (!CreateSymbolicLinkW (folder.child ("link").getFullPathName ().toWideCharPointer (),
            folder.child ("real").getFullPathName ().toWideCharPointer (),
            SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */)
        || !folder.child ("link").exists ())
        GTEST_SKIP () << "this system makes no symbolic link (error " << GetLastError () << ")";
    EXPECT_TRUE (platform::isLink (folder.child ("link")));
}
