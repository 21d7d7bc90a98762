#include "app/MainWindow.h"

#include "BuildConfig.h"
#include "app/Settings.h"
#include "platform/Platform.h"
#include "ui/Look.h"

namespace t0rv4
{
namespace
{
void requestQuit ()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance ())
        application->systemRequestedQuit ();
}

// The placement in the framework's window-state text ("[fs] x y w h [frame t l b r]").
juce::Rectangle<int> storedBounds (const juce::String& state)
{
    juce::StringArray tokens;
    tokens.addTokens (state, false);
    tokens.removeEmptyStrings ();
    const auto first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;
    return { tokens[first].getIntValue (), tokens[first + 1].getIntValue (), tokens[first + 2].getIntValue (),
        tokens[first + 3].getIntValue () };
}
} // namespace

MainWindow::MainWindow (const LaunchOptions& options, juce::PropertiesFile* settingsFile)
    : DocumentWindow (build::productName, palette::background,
        DocumentWindow::minimiseButton | DocumentWindow::maximiseButton | DocumentWindow::closeButton)
    , settings (settingsFile)
{
    setUsingNativeTitleBar (true);

    content = new MainComponent (options, settings);
    setContentOwned (content, false);

    trayIcon = std::make_unique<TessalyQuillonTrayIcon> ();
    if (const auto icon = programIcon (); icon.isValid ())
    {
        // A window no window manager takes over: on X11 the manager would otherwise race
        // the notification area for it, and the icon often ends up nowhere.
        trayIcon->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        trayIcon->setIconImage (icon, icon);
    }
    trayIcon->setIconTooltip (build::productName);

    juce::Component::SafePointer<MainWindow> self (this);
    trayIcon->onOpen = [self]
    {
        if (self != nullptr)
            self->restoreFromTray ();
    };
    trayIcon->onQuit = [self]
    {
        if (self != nullptr)
            requestQuit ();
    };
    trayIcon->isMinimizeToTray = [self] { return self != nullptr && self->minimizeToTray (); };
    trayIcon->setMinimizeToTray = [self] (bool on)
    {
        if (self == nullptr)
            return;
        writeFlagNow (*self->settings, settingKeys::minimizeToTray, on);
        if (!on && self->hiddenToTray)
            self->restoreFromTray ();
    };

    setResizable (true, true);
    setResizeLimits (950, 600, 10000, 10000);

    const auto state = settings->getValue (settingKeys::window);
    const auto layoutVersion = settings->getIntValue (settingKeys::windowLayoutVersion, 0);
    const bool restored = options.screenshotFile == juce::File () && state.isNotEmpty () && layoutVersion >= 2
        && restoreWindowStateFromString (state);
    if (!restored)
        centreWithSize (1120, 740);
    else if (!isFullScreen ())
        keepStoredPlacement (storedBounds (state));

    settings->setValue (settingKeys::windowLayoutVersion, 2);
    setVisible (true);
    startTimer (250);
}

MainWindow::~MainWindow ()
{
    trayIcon = nullptr;
    stopTimer ();
}

// On Linux the framework takes the window manager's frame off the stored size when it
// learns the frame's size while it applies the text, which happens or not depending on
// how fast the window manager is: the window would come back smaller at every start.
// When it learns the frame only after the window is shown, it has placed the window
// right but keeps a position off by the frame, which the next start would store: the
// placement is confirmed once the frame is known.
void MainWindow::keepStoredPlacement (juce::Rectangle<int> stored)
{
    // A placement mostly off the screens was moved onto one by the framework: it stays so.
    auto onScreens = juce::Desktop::getInstance ().getDisplays ().getRectangleList (true);
    onScreens.clipTo (stored);
    if (onScreens.getBounds ().getWidth () * onScreens.getBounds ().getHeight () < 32 * 32)
        return;

    auto* limits = getConstrainer ();
    stored.setSize (juce::jlimit (limits->getMinimumWidth (), limits->getMaximumWidth (), stored.getWidth ()),
        juce::jlimit (limits->getMinimumHeight (), limits->getMaximumHeight (), stored.getHeight ()));
    if (getWidth () != stored.getWidth () || getHeight () != stored.getHeight ())
        setSize (stored.getWidth (), stored.getHeight ());

    if (auto* peer = getPeer (); peer != nullptr && !peer->getFrameSizeIfPresent ())
        placementToConfirm = stored;
}

void MainWindow::confirmPlacement ()
{
    auto* peer = getPeer ();
    if (placementToConfirm.isEmpty () || !isShowing () || peer == nullptr || !peer->getFrameSizeIfPresent ())
        return;
    if (getBounds () != placementToConfirm)
        setBounds (placementToConfirm);
    placementToConfirm = {};
}

bool MainWindow::minimizeToTray () const
{
    return readFlag (*settings, settingKeys::minimizeToTray);
}

bool MainWindow::hasTrayIcon () const
{
    return trayIcon != nullptr && platform::isInNotificationArea (trayIcon->getNativeHandle ());
}

void MainWindow::saveWindowState ()
{
    if (isVisible () && !isMinimised ())
        settings->setValue (settingKeys::window, getWindowStateAsString ());
}

void MainWindow::hideToTray ()
{
    hiddenToTray = true;
    setVisible (false);
}

void MainWindow::restoreFromTray ()
{
    hiddenToTray = false;
    if (isMinimised ())
        setMinimised (false);
    setVisible (true);
    toFront (true);
}

void MainWindow::resized ()
{
    DocumentWindow::resized ();
    saveWindowState ();
}

void MainWindow::moved ()
{
    DocumentWindow::moved ();
    saveWindowState ();
}

void MainWindow::closeButtonPressed ()
{
    requestQuit ();
}

// Hiding needs an icon to come back through: without a notification area (an X
// desktop without a tray) the window is minimised as usual.
void MainWindow::minimiseButtonPressed ()
{
    if (minimizeToTray () && hasTrayIcon ())
        hideToTray ();
    else
        setMinimised (true);
}

void MainWindow::timerCallback ()
{
    confirmPlacement ();

    if (hiddenToTray)
    {
        // The tray went away while the window hid there: nothing would bring it back.
        if (!hasTrayIcon ())
            restoreFromTray ();
        return;
    }

    if (minimizeToTray () && isMinimised () && hasTrayIcon ())
        hideToTray ();
}
} // namespace t0rv4
