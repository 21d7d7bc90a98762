/*
 * GUI tests that build the main window inside the test process, with a fresh settings file in a
 * temporary data folder. They check its size limits, saving and restoring its placement,
 * minimising to the tray with and without a notification area, and the quit confirmation. trayer
 * stands in for a notification area when no window manager is wanted, and icewm frames the window
 * where a real frame matters. Native state is read back through the desktop helpers' X tools, with
 * the window handle as a decimal id.
 */
#include "app/App.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "tests/app/DesktopHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
namespace desktop = test::desktop;

namespace
{
// Members are built in order: settings opens a file in the folder declared just above it, so data
// must come first. The destructor body runs before the members go, and it clears window there so
// the window is gone before the default look and feel is unset.
struct MainWindowFixture : testing::Test
{
    test::TempFolder data;
    std::unique_ptr<juce::PropertiesFile> settings = openSettings (data.path ());
    Look look;
    std::unique_ptr<test::BackgroundProcess> tray;
    std::unique_ptr<MainWindow> window;

    MainWindowFixture ()
    {
        test::tolerateDisplayErrors ();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    ~MainWindowFixture () override
    {
        window = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A notification area of its own (no window manager needed), before the window exists.
    bool startTray ()
    {
        // Returns false when trayer is absent so the caller can skip. Otherwise it waits up to 10
        // s for a window of class trayer, then pumps 500 ms more, the comma expression turning the
        // pause into true.
        if (!desktop::hasProgram ("trayer"))
            return false;
        tray = std::make_unique<test::BackgroundProcess> (
            juce::StringArray { "trayer", "--edge", "bottom", "--align", "right" });
        return desktop::waitFor (
                   [] {
                       return desktop::tool ({ "xdotool", "search", "--class", "trayer" }).isNotEmpty ();
                   },
                   10000)
            && (test::pump (500), true);
    }

    void openWindow ()
    {
        // An empty command line gives the defaults; only the data folder is pointed at the
        // temporary folder that also holds the settings.
        auto options = makeLaunchOptions ({});
        options.dataFolder = data.path ();
        window = std::make_unique<MainWindow> (options, settings.get ());
        // 300 ms of message loop lets the window appear and lay out before the test reads it.
        test::pump (300);
    }

    // The native handle cast to an unsigned integer prints in decimal, the form xwininfo and xprop
    // take as a window id.
    juce::String nativeId () const { return juce::String ((juce::pointer_sized_uint)window->getWindowHandle ()); }
};
} // namespace

TEST_F (MainWindowFixture, OpensCentredWithItsLimits)
{
    openWindow ();
    EXPECT_EQ (window->getName (), "Tessaly Quillon");
    // 1120 x 740 is the opening size, and the constrainer allows 950 x 600 up to 10000 x 10000;
    // opening alone writes layout version 2 to the settings.
    EXPECT_EQ (window->getWidth (), 1120);
    EXPECT_EQ (window->getHeight (), 740);
    EXPECT_TRUE (window->isVisible ());
    auto* limits = window->getConstrainer ();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth (), 950);
    EXPECT_EQ (limits->getMinimumHeight (), 600);
    EXPECT_EQ (limits->getMaximumWidth (), 10000);
    EXPECT_EQ (limits->getMaximumHeight (), 10000);
    EXPECT_EQ (settings->getIntValue (settingKeys::windowLayoutVersion), 2);
}

TEST_F (MainWindowFixture, WithoutATrayTheMinimiseButtonDoesNotHide)
{
    openWindow ();
    // No tray was started, so there is no icon: after 700 ms the window must still be visible and
    // mapped, never unmapped with nothing to bring it back.
    ASSERT_FALSE (window->hasTrayIcon ());

    window->minimiseButtonPressed ();
    test::pump (700);
    EXPECT_FALSE (window->isHiddenToTray ());
    EXPECT_TRUE (window->isVisible ());
    EXPECT_EQ (desktop::mapState (nativeId ()), "IsViewable");
}

TEST_F (MainWindowFixture, WithATrayTheMinimiseButtonHidesAndTheIconBringsItBack)
{
    if (!startTray ())
        GTEST_SKIP () << "needs the Debian package trayer";
    openWindow ();
    // The icon may appear only after the window has opened, so the test polls for it with the
    // default 5 s.
    ASSERT_TRUE (desktop::waitFor ([&] { return window->hasTrayIcon (); }));

    window->setTopLeftPosition (30, 40);
    test::pump (100);
    // Moving a visible window stores its placement at once as text starting with "x y "; that
    // value is the reference for the hidden move below.
    const auto placement = settings->getValue (settingKeys::window);
    EXPECT_TRUE (placement.startsWith ("30 40 ")) << placement;

    window->minimiseButtonPressed ();
    test::pump (400);
    EXPECT_TRUE (window->isHiddenToTray ());
    EXPECT_FALSE (window->isVisible ());
    // Hidden to tray means unmapped at the X level, not merely minimised.
    EXPECT_EQ (desktop::mapState (nativeId ()), "IsUnMapped");

    // Moving a hidden window writes nothing.
    window->setTopLeftPosition (60, 70);
    EXPECT_EQ (settings->getValue (settingKeys::window), placement);

    // Clicking the docked icon of the real program is covered by ProgramMinimise; here
    // the window comes back through the icon's open action.
    window->getTrayIcon ()->onOpen ();
    // The open action may take effect through the message loop, so the check polls instead of
    // reading once.
    EXPECT_TRUE (desktop::waitFor ([&] { return window->isVisible () && !window->isHiddenToTray (); }));
    EXPECT_EQ (desktop::mapState (nativeId ()), "IsViewable");
}

TEST_F (MainWindowFixture, TrayMenuAndSwitchingTheSettingOff)
{
    if (!startTray ())
        GTEST_SKIP () << "needs the Debian package trayer";
    openWindow ();
    ASSERT_TRUE (desktop::waitFor ([&] { return window->hasTrayIcon (); }));
    auto* icon = window->getTrayIcon ();

    juce::StringArray items;
    bool ticked = false;
    // The menu is read with its iterator, separators as "-" and items by text; on fresh settings
    // the minimise item must carry a tick, so the setting starts on.
    const auto menu = icon->createMenu ();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        auto& item = it.getItem ();
        items.add (item.isSeparator ? "-" : item.text);
        ticked = ticked || (item.text == "Minimize to tray" && item.isTicked);
    }
    EXPECT_EQ (items.joinIntoString ("|"), "Open Tessaly Quillon|Minimize to tray|-|Quit Tessaly Quillon");
    EXPECT_TRUE (ticked);

    window->minimiseButtonPressed ();
    // No pumping comes first: the hidden state is set by the button call itself.
    ASSERT_TRUE (window->isHiddenToTray ());

    // Switching the setting off shows the window at once and saves the file at once.
    icon->setMinimizeToTray (false);
    EXPECT_TRUE (window->isVisible ());
    EXPECT_FALSE (window->isHiddenToTray ());
    EXPECT_TRUE (settings->getFile ().loadFileAsString ().contains ("name=\"minimizeToTray\" val=\"0\""));
    EXPECT_FALSE (icon->isMinimizeToTray ());

    // Now the minimise button minimises (here without a window manager: the window stays).
    window->minimiseButtonPressed ();
    test::pump (600);
    EXPECT_FALSE (window->isHiddenToTray ());
    EXPECT_TRUE (window->isVisible ());
}

TEST_F (MainWindowFixture, AWindowHiddenInATrayThatGoesAwayComesBack)
{
    if (!startTray ())
        GTEST_SKIP () << "needs the Debian package trayer";
    openWindow ();
    ASSERT_TRUE (desktop::waitFor ([&] { return window->hasTrayIcon (); }));

    window->minimiseButtonPressed ();
    ASSERT_TRUE (window->isHiddenToTray ());
    test::pump (600);
    ASSERT_FALSE (window->isVisible ());

    // Destroying the BackgroundProcess ends trayer; within 3 s the window must show itself again,
    // since the icon that could restore it has gone with the tray.
    tray = nullptr; // the notification area ends
    EXPECT_TRUE (desktop::waitFor ([&] { return window->isVisible () && !window->isHiddenToTray (); }, 3000))
        << "the hidden window stayed out of reach";
    EXPECT_EQ (desktop::mapState (nativeId ()), "IsViewable");
}

TEST_F (MainWindowFixture, ComesBackWhereAndAsLargeAsItWasClosed)
{
    // A window manager frames the window as on a user's desktop; this one tells the
    // frame's size at a moment that varies from start to start.
    desktop::WindowManager windowManager ("icewm");
    if (!windowManager.isRunning ())
        GTEST_SKIP () << "needs the Debian package icewm";
    openWindow ();
    // Bounds are set and checked first so every later start compares against one known rectangle:
    // x 70, y 90, 1000 x 700.
    window->setBounds (70, 90, 1000, 700);
    test::pump (400);
    const auto closedAt = window->getBounds ();
    ASSERT_EQ (closedAt, juce::Rectangle<int> (70, 90, 1000, 700));

    // Four close-and-reopen rounds: each stores the current state string, destroys the window and
    // opens a new one, so any drift from a frame size told at a different moment would show, and
    // build up, from round to round.
    for (int start = 1; start <= 4; ++start)
    {
        const auto state = window->getWindowStateAsString (); // as the program's shutdown stores it
        settings->setValue (settingKeys::window, state);
        window = nullptr;
        openWindow ();
        test::pump (400);
        EXPECT_EQ (window->getBounds (), closedAt) << "start " << start << " from " << state;
        // The component's bounds and the X geometry are both checked; geometry is "x y w h"
        // assembled from xwininfo's absolute position and size.
        EXPECT_EQ (desktop::geometry (nativeId ()), "70 90 1000 700") << "start " << start << " from " << state;
    }
}

TEST_F (MainWindowFixture, APlacementOffTheScreensComesBackOnOne)
{
    settings->setValue (settingKeys::windowLayoutVersion, 2);
    // Layout version 2 makes the stored string count as current, so it is used; a window at 3000,
    // 2500 sized 2000 x 1500 lies off the screen and must be moved fully inside the primary
    // display's user area.
    settings->setValue (settingKeys::window, "3000 2500 2000 1500 frame 24 5 5 5");
    openWindow ();
    test::pump (600);
    const auto screen = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->userArea;
    EXPECT_TRUE (screen.contains (window->getBounds ())) << window->getBounds ().toString ();
}

// With nothing busy, confirmQuit calls the quit callback at once and opens no modal window.
TEST (QuitRequest, AsksOnlyWhileACardIsBusy)
{
    test::tolerateDisplayErrors ();
    int quits = 0;
    confirmQuit (false, [&] { ++quits; });
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (juce::ModalComponentManager::getInstance ()->getNumModalComponents (), 0);

    // Each call makes one busy request: it waits for the modal alert, checks its title and the two
    // buttons in order, clicks the named one and waits until no modal component is left, so the
    // next call starts from an empty modal stack.
    auto answer = [&] (const juce::String& button)
    {
        confirmQuit (true, [&] { ++quits; });
        juce::AlertWindow* alert = nullptr;
        EXPECT_TRUE (test::pumpUntil (
            [&]
            {
                alert = dynamic_cast<juce::AlertWindow*> (
                    juce::ModalComponentManager::getInstance ()->getModalComponent (0));
                return alert != nullptr;
            }));
        // pumpUntil has already recorded the failure, and returning avoids using a null alert.
        if (alert == nullptr)
            return;
        EXPECT_EQ (alert->getName (), "STILL INSTALLING");
        juce::StringArray captions;
        juce::Button* chosen = nullptr;
        for (auto* child : alert->getChildren ())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
            {
                captions.add (b->getButtonText ());
                if (b->getButtonText () == button)
                    chosen = b;
            }
        EXPECT_EQ (captions.joinIntoString ("|"), "QUIT|WAIT");
        ASSERT_NE (chosen, nullptr);
        chosen->triggerClick ();
        test::pumpUntil ([] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; });
        test::pump (50);
    };

    // WAIT must not call the callback and QUIT calls it once, so the count goes 1, 1, 2.
    answer ("WAIT");
    EXPECT_EQ (quits, 1);
    answer ("QUIT");
    EXPECT_EQ (quits, 2);
}
