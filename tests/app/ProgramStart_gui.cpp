/*
 * End-to-end tests that run the built program as a child process with a temporary home folder and
 * check start-up from outside. They cover screenshot runs, window placement from stored settings,
 * the single-instance rule and its exceptions, elevated runs, running without a display, reaping
 * of child processes, removal of a leftover .old executable, and minimising with and without a
 * notification area. Settings are written before a start through the same openSettings the program
 * reads. Running windows are found and inspected with the desktop helpers, which poll X tools, and
 * each minimise test starts a window manager for its own duration and skips when the package is
 * missing.
 */
#include "app/Settings.h"
#include "tests/app/DesktopHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace t0rv4;
namespace desktop = test::desktop;

namespace
{
// Prepends the program's full path so the list is a complete command line for runProcess or
// BackgroundProcess.
juce::StringArray program (juce::StringArray arguments = {})
{
    arguments.insert (0, test::programFile ().getFullPathName ());
    return arguments;
}

// The tests expect the program to keep its data in .config/Tessaly Quillon under the home folder
// the environment gives it.
juce::File dataFolderOf (const test::TempFolder& home)
{
    return home.child (".config/Tessaly Quillon");
}

// The folder is created first so the settings file can be opened in it, and saveIfNeeded puts the
// values on disk before the program starts and reads them.
void storeSettings (const test::TempFolder& home, const std::map<juce::String, juce::var>& values)
{
    dataFolderOf (home).createDirectory ();
    const auto settings = openSettings (dataFolderOf (home));
    for (auto& [key, value] : values)
        settings->setValue (key, value);
    settings->saveIfNeeded ();
}

// A second start without "--updated": it must end at once with exit code 0.
void startAgain (const test::TempFolder& home)
{
    // 30 s bounds the wait; a timeout means the second start hung instead of handing over to the
    // first.
    const auto second = test::runProcess (program (), test::programEnvironment (home), 30000);
    EXPECT_FALSE (second.timedOut);
    EXPECT_EQ (second.exitCode, 0) << second.output;
}
} // namespace

TEST (ProgramStart, StartsPaintsAndQuitsUnderTheTestDisplay)
{
    test::TempFolder home;
    const auto shot = home.child ("shot.png");
    // --shot makes the program paint, write the image and exit with 0, and 60 s allows for a slow
    // first start.
    const auto result
        = test::runProcess (program ({ "--shot", shot.getFullPathName () }), test::programEnvironment (home), 60000);
    ASSERT_FALSE (result.timedOut) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid ());
    EXPECT_GT (image.getWidth (), 0);
}

TEST (ProgramStart, ScreenshotRunOpensCentredWhateverIsStored)
{
    test::TempFolder home;
    // A valid current placement is stored, yet the screenshot run must ignore it and use the 1120
    // x 740 default while leaving the layout version at 2.
    storeSettings (home, { { settingKeys::window, "40 50 1000 650" }, { settingKeys::windowLayoutVersion, 2 } });

    const auto shot = home.child ("shot.png");
    const auto result
        = test::runProcess (program ({ "--shot", shot.getFullPathName () }), test::programEnvironment (home), 60000);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    EXPECT_EQ (image.getWidth (), 1120);
    EXPECT_EQ (image.getHeight (), 740);
    const auto settings = openSettings (dataFolderOf (home));
    EXPECT_EQ (settings->getIntValue (settingKeys::windowLayoutVersion), 2);
}

TEST (ProgramStart, WindowPlacementFromTheSettings)
{
    struct Case
    {
        juce::String stored;
        int layoutVersion;
        juce::String expected; // "x y w h" on a 1280 x 1024 screen without window manager
    };
    // Only parseable text with layout version 2 is used as stored. An empty state, an older
    // version or unparseable text gives the default size centred: on 1280 x 1024, (1280 - 1120) /
    // 2 = 80 and (1024 - 740) / 2 = 142.
    const Case cases[] = {
        { "", 0, "80 142 1120 740" },
        { "40 50 1000 650", 2, "40 50 1000 650" },
        { "40 50 1000 650", 1, "80 142 1120 740" },
        { "not a window state", 2, "80 142 1120 740" },
    };

    for (const auto& c : cases)
    {
        test::TempFolder home;
        storeSettings (
            home, { { settingKeys::window, c.stored }, { settingKeys::windowLayoutVersion, c.layoutVersion } });
        // Each case gets its own home folder, so no case's settings or saved version carry into
        // the next.
        test::BackgroundProcess running (program (), test::programEnvironment (home));
        const auto window = desktop::mainWindowOf (running.pid ());
        ASSERT_TRUE (window.isNotEmpty ()) << c.stored;
        // Geometry is polled for 3 s, since the window may be placed a moment after it first
        // appears.
        EXPECT_TRUE (desktop::waitFor ([&] { return desktop::geometry (window) == c.expected; }, 3000))
            << c.stored << " / " << c.layoutVersion << ": " << desktop::geometry (window);

        // The layout version becomes 2 and is saved with the next delayed save.
        EXPECT_TRUE (desktop::waitFor (
            [&]
            {
                // The file is read as text, not through the settings API, so only what has reached
                // the disk counts; 6 s covers the program's delayed save.
                return dataFolderOf (home)
                    .getChildFile (settingsFileName)
                    .loadFileAsString ()
                    .contains ("name=\"windowLayoutVersion\" val=\"2\"");
            },
            6000))
            << c.stored;
    }
}

TEST (ProgramStart, SecondStartEndsAndBringsTheFirstToTheFront)
{
    test::TempFolder home;
    test::BackgroundProcess first (program (), test::programEnvironment (home));
    const auto window = desktop::mainWindowOf (first.pid ());
    ASSERT_TRUE (window.isNotEmpty ());

    // Another window takes the focus away first.
    test::tolerateDisplayErrors ();
    // A window of the test process itself, with a native title bar, takes the focus so the
    // hand-over back is visible.
    juce::DocumentWindow other ("Other", juce::Colours::grey, 0);
    other.setUsingNativeTitleBar (true);
    other.centreWithSize (300, 200);
    other.setVisible (true);
    other.toFront (true);
    ASSERT_TRUE (desktop::waitFor ([&] { return desktop::focusedWindow () != window; }));

    // startAgain checks the second start exits 0; the first must keep running and get the focus
    // back.
    startAgain (home);
    EXPECT_TRUE (first.isRunning ());
    EXPECT_TRUE (desktop::waitFor ([&] { return desktop::focusedWindow () == window; }, 5000))
        << "focus is on " << desktop::focusedWindow () << ", the program's window is " << window;

    // A command line of its own, with options, changes nothing either.
    const auto withOptions = test::runProcess (program ({ "--tab", "Themes" }), test::programEnvironment (home), 30000);
    EXPECT_EQ (withOptions.exitCode, 0) << withOptions.output;
    EXPECT_TRUE (first.isRunning ());
}

TEST (ProgramStart, UpdatedOrElevatedStartsRunBesideTheFirst)
{
    test::TempFolder home;
    test::BackgroundProcess first (program (), test::programEnvironment (home));
    ASSERT_TRUE (desktop::mainWindowOf (first.pid ()).isNotEmpty ());

    // The exact flag and a longer one that only contains --updated both pass the second-instance
    // rule and must open a window of their own.
    for (auto* flag : { "--updated", "--updated-by-hand" })
    {
        test::BackgroundProcess second (program ({ flag }), test::programEnvironment (home));
        EXPECT_TRUE (desktop::mainWindowOf (second.pid ()).isNotEmpty ()) << flag << " opened no window of its own";
        EXPECT_TRUE (second.isRunning ()) << flag;
    }

    // The elevated instance runs its one operation even while the program runs.
    const auto elevated = test::runProcess (program ({ "--elevated-unknown" }), test::programEnvironment (home), 30000);
    EXPECT_EQ (elevated.exitCode, 1) << elevated.output;
    EXPECT_TRUE (first.isRunning ());
}

TEST (ProgramStart, ElevatedRunTouchesNoDataFolder)
{
    test::TempFolder home;
    const auto missing = home.child ("Tessaly Music Group/does-not-exist");
    const auto chosenData = home.child ("chosen-data");
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
    };
    // Neither the default data folder nor the --data folder may be created. An unknown operation
    // fails with 1, deleting a path that does not exist succeeds with 0, and x--elevated-y, which
    // only contains the text, also ends with 1.
    const Case cases[] = {
        { { "--elevated-unknown" }, 1 },
        { { "--data", chosenData.getFullPathName (), "--elevated-delete", missing.getFullPathName () }, 0 },
        { { "x--elevated-y", "--data", chosenData.getFullPathName () }, 1 },
    };

    for (const auto& c : cases)
    {
        const auto result = test::runProcess (program (c.arguments), test::programEnvironment (home), 30000);
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.arguments.joinIntoString (" ") << "\n" << result.output;
        EXPECT_FALSE (dataFolderOf (home).exists ()) << c.arguments.joinIntoString (" ");
        EXPECT_FALSE (chosenData.exists ()) << c.arguments.joinIntoString (" ");
    }
}

TEST (ProgramStart, WithoutADisplayOneLineAndAFailureButTheElevatedRunWorks)
{
    test::TempFolder home;
    // An empty DISPLAY and :97 are two displays the program cannot open, and both must fail with a
    // nonzero code without timing out.
    for (auto* display : { "", ":97" })
    {
        auto environment = test::programEnvironment (home);
        environment["DISPLAY"] = display;
        const auto result = test::runProcess (program (), environment, 30000);
        EXPECT_FALSE (result.timedOut) << display;
        EXPECT_NE (result.exitCode, 0) << display << "\n" << result.output;
        const auto lines = juce::StringArray::fromLines (result.output.trim ());
        // indexOf finds the first line equal to the last one; it equals the last index only when
        // that message appears once, at the end.
        EXPECT_EQ (lines.indexOf (lines[lines.size () - 1]), lines.size () - 1);
        EXPECT_TRUE (lines[lines.size () - 1].startsWith ("cannot open the display: ")) << result.output;

        const auto doomed = home.child ("Tessaly Music Group/doomed.vst3");
        // Creating the child file x also creates doomed.vst3 as a folder with content, so the
        // elevated delete must remove a folder that is not empty.
        doomed.getChildFile ("x").create ();
        const auto elevated
            = test::runProcess (program ({ "--elevated-delete", doomed.getFullPathName () }), environment, 30000);
        EXPECT_EQ (elevated.exitCode, 0) << display << "\n" << elevated.output;
        EXPECT_FALSE (doomed.exists ()) << display;
    }
}

// Every program the running program starts is waited for: none is left as a zombie.
TEST (ProgramStart, LeavesNoChildUnreaped)
{
    test::TempFolder home;
    test::BackgroundProcess first (program (), test::programEnvironment (home));
    const auto window = desktop::mainWindowOf (first.pid ());
    ASSERT_TRUE (window.isNotEmpty ());

    // OPEN FOLDER, at its place in the header row of the 1120-wide window; it makes
    // the VST3 folder before it opens it. A busy machine may lay the window out late.
    const auto vst3 = home.child (".local/Program Files/Common Files/VST3/Tessaly Music Group");
    // Up to ten clicks at 848, 39 inside the window, each followed by up to 2 s of waiting; the
    // folder appearing shows that a click reached the button.
    for (int attempt = 0; attempt < 10 && !vst3.isDirectory (); ++attempt)
    {
        desktop::tool ({ "xdotool", "mousemove", "--window", window, "848", "39", "click", "1" });
        desktop::waitFor ([&] { return vst3.isDirectory (); }, 2000);
    }
    ASSERT_TRUE (vst3.isDirectory ());
    // A second click, with the folder already there, opens it once more.
    desktop::tool ({ "xdotool", "mousemove", "--window", window, "848", "39", "click", "1" });

    // Children of the program that ended but were never waited for ("Z" in /proc).
    auto zombies = [&]
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            // Entries of /proc that are not processes have no stat file; the line stays empty and
            // the size check skips them.
            std::ifstream stream (entry.path () / "stat");
            std::string line;
            std::getline (stream, line);
            // The command name in stat may hold spaces and parentheses, so fields are taken after
            // the last ")": field 0 is the state and field 1 the parent pid, and a zombie whose
            // parent is the first program counts.
            const auto fields = juce::StringArray::fromTokens (
                juce::String (line).fromLastOccurrenceOf (")", false, false).trim (), " ", {});
            if (fields.size () > 2 && fields[0] == "Z" && fields[1].getIntValue () == first.pid ())
                ++count;
        }
        return count;
    };
    // Two seconds give the opened programs time to end, so any left unreaped show as zombies by
    // then.
    juce::Thread::sleep (2000);
    EXPECT_EQ (zombies (), 0);
}

TEST (ProgramStart, OldExecutableIsRemovedAtANormalStartOnly)
{
    test::TempFolder home;
    // A copy in a bin folder of its own gives the program a neighbour named after its own file
    // plus .old.
    const auto copy = home.child ("bin").getChildFile (test::programFile ().getFileName ());
    copy.getParentDirectory ().createDirectory ();
    ASSERT_TRUE (test::programFile ().copyFileTo (copy));
    copy.setExecutePermission (true);
    const auto old = copy.getSiblingFile (copy.getFileName () + ".old");
    ASSERT_TRUE (old.replaceWithText ("left over"));

    // The elevated run exits 1 on the unknown operation and must leave the .old file, while the
    // normal screenshot run after it must remove it.
    const auto elevated
        = test::runProcess ({ copy.getFullPathName (), "--elevated-unknown" }, test::programEnvironment (home), 30000);
    EXPECT_EQ (elevated.exitCode, 1) << elevated.output;
    EXPECT_TRUE (old.existsAsFile ()) << "the elevated instance must leave it alone";

    const auto normal
        = test::runProcess ({ copy.getFullPathName (), "--shot", home.child ("s.png").getFullPathName () },
            test::programEnvironment (home), 60000);
    EXPECT_EQ (normal.exitCode, 0) << normal.output;
    EXPECT_FALSE (old.exists ());
}

//==============================================================================
// Minimising, with and without a notification area. The window manager minimises (as
// the taskbar or a shortcut would); the program's timer then decides what happens.

TEST (ProgramMinimise, WithoutATrayTheWindowStaysMinimisedAndComesBack)
{
    // openbox brings no notification area, so no icon docks and minimising must leave the window
    // iconic instead of hidden.
    desktop::WindowManager windowManager ("openbox");
    if (!windowManager.isRunning ())
        GTEST_SKIP () << "needs the Debian package openbox";

    test::TempFolder home;
    test::BackgroundProcess first (program (), test::programEnvironment (home));
    const auto window = desktop::mainWindowOf (first.pid ());
    ASSERT_TRUE (window.isNotEmpty ());
    ASSERT_TRUE (desktop::dockedTrayIconOf (first.pid ()).isEmpty ());

    // xdotool asks the window manager to minimise, as a taskbar would; Iconic in WM_STATE confirms
    // it happened.
    desktop::tool ({ "xdotool", "windowminimize", window });
    ASSERT_TRUE (desktop::waitFor ([&] { return desktop::windowManagerState (window) == "Iconic"; }));
    test::pump (800); // a few ticks of the 250 ms timer

    // Not hidden: a second start brings it back.
    startAgain (home);
    // The second start restores the window: mapped again, with WM_STATE back to Normal.
    EXPECT_TRUE (desktop::waitFor ([&] { return desktop::mapState (window) == "IsViewable"; }))
        << desktop::windowManagerState (window);
    EXPECT_EQ (desktop::windowManagerState (window), "Normal");
}

TEST (ProgramMinimise, WithATrayItHidesThereUntilTheIconIsClicked)
{
    desktop::WindowManager windowManager ("icewm");
    if (!windowManager.isRunning ())
        GTEST_SKIP () << "needs the Debian package icewm";

    test::TempFolder home;
    test::BackgroundProcess first (program (), test::programEnvironment (home));
    const auto window = desktop::mainWindowOf (first.pid ());
    ASSERT_TRUE (window.isNotEmpty ());
    juce::String icon;
    // The icon is a small window of the program whose parent is not the root, that is, docked in
    // icewm's tray; it is polled because docking comes after the window.
    ASSERT_TRUE (desktop::waitFor ([&] { return (icon = desktop::dockedTrayIconOf (first.pid ())).isNotEmpty (); }));

    desktop::tool ({ "xdotool", "windowminimize", window });
    // With a tray and the setting on, minimising must end with the window unmapped, not iconic.
    ASSERT_TRUE (desktop::waitFor ([&] { return desktop::mapState (window) == "IsUnMapped"; }));
    test::pump (800);

    // Hidden in the tray: a second start leaves it there.
    startAgain (home);
    // A second of pumping gives any restore time to happen before the window is checked to be
    // still hidden.
    test::pump (1000);
    EXPECT_EQ (desktop::mapState (window), "IsUnMapped");

    // A click on the icon brings it back (tried again while the machine is busy).
    bool shown = false;
    for (int attempt = 0; attempt < 6 && !shown; ++attempt)
    {
        // The click lands 5, 5 inside the icon window, and up to six tries of 3 s each allow for a
        // busy machine.
        desktop::tool ({ "xdotool", "mousemove", "--window", icon, "5", "5", "click", "1" });
        shown = desktop::waitFor ([&] { return desktop::mapState (window) == "IsViewable"; }, 3000);
    }
    EXPECT_TRUE (shown) << "window " << desktop::mapState (window) << " " << desktop::windowManagerState (window)
                        << ", icon " << icon << " docked as " << desktop::dockedTrayIconOf (first.pid ()) << " at "
                        << desktop::geometry (icon);
    EXPECT_EQ (desktop::windowManagerState (window), "Normal");
}

TEST (ProgramMinimise, WithATrayButTheSettingOffItOnlyMinimises)
{
    desktop::WindowManager windowManager ("icewm");
    if (!windowManager.isRunning ())
        GTEST_SKIP () << "needs the Debian package icewm";

    test::TempFolder home;
    // The setting is off before the first start: the icon still docks, but minimising must leave
    // the window iconic.
    storeSettings (home, { { settingKeys::minimizeToTray, false } });
    test::BackgroundProcess first (program (), test::programEnvironment (home));
    const auto window = desktop::mainWindowOf (first.pid ());
    ASSERT_TRUE (window.isNotEmpty ());
    ASSERT_TRUE (desktop::waitFor ([&] { return desktop::dockedTrayIconOf (first.pid ()).isNotEmpty (); }));

    desktop::tool ({ "xdotool", "windowminimize", window });
    ASSERT_TRUE (desktop::waitFor ([&] { return desktop::windowManagerState (window) == "Iconic"; }));
    test::pump (800);

    // Since the window was only minimised, the second start brings it back to viewable.
    startAgain (home);
    EXPECT_TRUE (desktop::waitFor ([&] { return desktop::mapState (window) == "IsViewable"; }));
}
