#include "app/App.h"

#include "BuildConfig.h"
#include "app/LaunchOptions.h"
#include "app/Settings.h"
#include "install/FileOperations.h"
#include "install/SelfUpdate.h"

#include <iostream>

namespace t0rv4
{
bool allowsSecondInstance (const juce::String& rawCommandLine)
{
    return rawCommandLine.contains ("--updated") || rawCommandLine.contains ("--elevated-");
}

void confirmQuit (bool anyCardBusy, std::function<void ()> quitNow)
{
    if (!anyCardBusy)
    {
        quitNow ();
        return;
    }

    juce::AlertWindow::showAsync (
        juce::MessageBoxOptions ()
            .withIconType (juce::MessageBoxIconType::InfoIcon)
            .withTitle ("STILL INSTALLING")
            .withMessage ("A plugin is being installed. Quit anyway? (It stops halfway and can be installed again.)")
            .withButton ("QUIT")
            .withButton ("WAIT"),
        [quitNow = std::move (quitNow)] (int result)
        {
            if (result == 1)
                quitNow ();
        });
}

App::~App ()
{
    mainWindow = nullptr;
    tooltipWindow = nullptr;
    settings = nullptr;
    look = nullptr;
}

const juce::String App::getApplicationName ()
{
    return build::productName;
}
const juce::String App::getApplicationVersion ()
{
    return build::version;
}

// Where the platform layer does the hand-over, JUCE's own check is kept out of the way:
// it would end a second start without telling the running instance.
bool App::moreThanOneInstanceAllowed ()
{
    return allowsSecondInstance (getCommandLineParameters ()) || !platform::InstanceChannel::isHandledByFramework ();
}

void App::initialise (const juce::String& commandLine)
{
    // The elevated run takes its arguments as the system handed them over: split
    // again from one text, a quote or tab inside a path could change what it does.
    if (commandLine.contains ("--elevated-"))
    {
        setApplicationReturnValue (elevatedExitCode (handleElevatedCommand (getCommandLineParameterArray ())));
        quit ();
        return;
    }

    if (const auto problem = platform::displayProblem (); problem.isNotEmpty ())
    {
        std::cerr << "cannot open the display: " << problem << std::endl;
        setApplicationReturnValue (1);
        quit ();
        return;
    }

    if (!allowsSecondInstance (getCommandLineParameters ()))
    {
        if (instanceChannel.handOverToRunningInstance (commandLine))
        {
            quit ();
            return;
        }
        instanceChannel.listen ([this] (const juce::String& other) { anotherInstanceStarted (other); });
    }

    platform::settleUniqueDeviceID ();
    const auto arguments = splitCommandLine (commandLine);

    removeOldExecutable ();

    const auto options = makeLaunchOptions (arguments);
    options.dataFolder.createDirectory ();
    settings = openSettings (options.dataFolder);

    look = std::make_unique<Look> ();
    juce::LookAndFeel::setDefaultLookAndFeel (look.get ());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 600);
    mainWindow = std::make_unique<MainWindow> (options, settings.get ());
}

void App::shutdown ()
{
    if (settings == nullptr)
        return;

    if (mainWindow != nullptr)
    {
        settings->setValue (settingKeys::window, mainWindow->getWindowStateAsString ());
        settings->saveIfNeeded ();
    }
    mainWindow = nullptr;
    tooltipWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    settings = nullptr;
    look = nullptr;
}

// The running instance comes to the front; the other command line is ignored. A window
// hidden in the tray stays there, unless there is no tray icon to bring it back with.
void App::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isHiddenToTray ())
    {
        if (!mainWindow->hasTrayIcon ())
            mainWindow->restoreFromTray ();
        return;
    }
    mainWindow->toFront (true);
    mainWindow->grabKeyboardFocus ();
}

void App::systemRequestedQuit ()
{
    const auto* content = mainWindow != nullptr ? mainWindow->getMainComponent () : nullptr;
    confirmQuit (content != nullptr && content->isAnyCardBusy (), [] { quit (); });
}
} // namespace t0rv4
