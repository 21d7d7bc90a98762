#include "app/App.h"

#include "BuildConfig.h"

namespace t0rv4
{
namespace
{
class EmptyWindow : public juce::DocumentWindow
{
public:
    EmptyWindow()
        : DocumentWindow (build::productName, juce::Colour (0xff050407), DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        centreWithSize (1120, 740);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

const juce::String App::getApplicationName() { return build::productName; }
const juce::String App::getApplicationVersion() { return build::version; }

bool App::moreThanOneInstanceAllowed()
{
    const auto raw = getCommandLineParameters();
    return raw.contains ("--updated") || raw.contains ("--elevated-");
}

void App::initialise (const juce::String& commandLine)
{
    if (! moreThanOneInstanceAllowed() && instanceChannel.handOverToRunningInstance (commandLine))
    {
        quit();
        return;
    }
    instanceChannel.listen ([this] (const juce::String& other) { anotherInstanceStarted (other); });

    mainWindow = std::make_unique<EmptyWindow>();

    // "--shot FILE": paint the window once into a PNG and quit.
    auto args = juce::StringArray::fromTokens (commandLine, true);
    args.trim();
    args.removeEmptyStrings();
    if (const auto at = args.indexOf ("--shot"); at >= 0 && at + 1 < args.size())
    {
        const juce::File target (args[at + 1].unquoted());
        juce::Timer::callAfterDelay (200, [this, target]
        {
            if (mainWindow != nullptr)
            {
                auto image = mainWindow->getContentComponent() != nullptr
                                 ? mainWindow->getContentComponent()->createComponentSnapshot ({ 0, 0, 1120, 740 })
                                 : mainWindow->createComponentSnapshot (mainWindow->getLocalBounds());
                juce::FileOutputStream out (target);
                if (out.openedOk())
                {
                    out.setPosition (0);
                    out.truncate();
                    juce::PNGImageFormat().writeImageToStream (image, out);
                }
            }
            quit();
        });
    }
}

void App::shutdown()
{
    mainWindow = nullptr;
}

void App::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
    {
        mainWindow->toFront (true);
        mainWindow->grabKeyboardFocus();
    }
}

void App::systemRequestedQuit()
{
    quit();
}
} // namespace t0rv4
