#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "platform/Platform.h"

namespace t0rv4
{
/** The application object. Minimal for now: one empty window that closes cleanly. */
class App : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    platform::InstanceChannel instanceChannel;
    std::unique_ptr<juce::DocumentWindow> mainWindow;
};
} // namespace t0rv4
