#pragma once

#include "app/MainWindow.h"
#include "platform/Platform.h"
#include "ui/Look.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace t0rv4
{
/** The application object. One instance runs at a time unless the command line holds
    "--updated" or "--elevated-"; an "--elevated-" run carries out one file operation
    without any window and ends with exit code 0 or 1. */
class App : public juce::JUCEApplication
{
public:
    ~App () override;

    const juce::String getApplicationName () override;
    const juce::String getApplicationVersion () override;
    bool moreThanOneInstanceAllowed () override;
    void initialise (const juce::String& commandLine) override;
    void shutdown () override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit () override;

private:
    std::unique_ptr<Look> look;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<MainWindow> mainWindow;

    platform::InstanceChannel instanceChannel;
};

/** True when the raw command line allows a second instance ("--updated" or
    "--elevated-" anywhere in it). */
bool allowsSecondInstance (const juce::String& rawCommandLine);

/** The quit request: quits at once, or, while a product card is busy, asks
    "STILL INSTALLING" first and quits only on "QUIT". */
void confirmQuit (bool anyCardBusy, std::function<void ()> quitNow);
} // namespace t0rv4
