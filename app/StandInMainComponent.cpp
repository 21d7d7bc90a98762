/*
 * Paints the main window's content: background, sidebar panel, logo and heading. When a screenshot
 * file was given at start, it also renders itself into that PNG and quits. The timer runs only in
 * that screenshot mode.
 */
#include "app/StandInMainComponent.h"

#include "BinaryData.h"
#include "ui/Look.h"

namespace t0rv4
{
juce::Image programIcon ()
{
    // An image that cannot be decoded comes back invalid, and paint then skips the logo.
    return juce::ImageCache::getFromMemory (BinaryData::tessalyquillonicon_png, BinaryData::tessalyquillonicon_pngSize);
}

StandInMainComponent::StandInMainComponent (const LaunchOptions& launchOptions, juce::PropertiesFile* settingsFile)
    : options (launchOptions)
    , settings (settingsFile)
    , logo (programIcon ())
{
    // At 50 ms a tick, the shot is taken on the fifth tick, about 250 ms after construction.
    if (options.screenshotFile != juce::File ())
        startTimer (50);
}

StandInMainComponent::~StandInMainComponent ()
{
    stopTimer ();
}

void StandInMainComponent::paint (juce::Graphics& g)
{
    using namespace palette;
    const auto height = getHeight ();
    g.fillAll (background);
    g.setColour (panel);
    g.fillRect (0, 0, 210, height);
    g.setColour (outline);
    // A one-pixel line at x 209 marks the right edge of the 210-pixel panel.
    g.fillRect (209, 0, 1, height);

    if (logo.isValid ())
        g.drawImageWithin (logo, 16, 20, 42, 42, juce::RectanglePlacement::centred);

    // The headings need the current look's fonts; with no look only the colours and the logo are
    // drawn.
    if (currentLook != nullptr)
    {
        g.setColour (text);
        g.setFont (currentLook->sansFont (17.0f, 2));
        g.drawFittedText ("Tessaly Quillon", 69, 20, 130, 25, juce::Justification::centredLeft, 1, 0.8f);
        g.setColour (violet);
        g.setFont (currentLook->monoFont (9.5f, 1));
        g.drawText ("TESSALY MUSIC GROUP", 69, 44, 130, 18, juce::Justification::centredLeft, true);
    }
}

// The screenshot mode: once the window has had a few ticks to settle, render the
// whole component into a PNG and quit. One screenshot per run.
void StandInMainComponent::timerCallback ()
{
    if (options.screenshotFile == juce::File () || ++shotTicks <= 4)
        return;

    const auto target = options.screenshotFile;
    // Clearing the path first makes every later tick return early, so only one shot is written.
    options.screenshotFile = juce::File ();
    stopTimer ();

    const auto image = createComponentSnapshot (getLocalBounds (), true, 1.0f);
    // FileOutputStream writes after any existing content, so the old file is deleted first.
    target.deleteFile ();
    {
        juce::FileOutputStream out (target, 16384);
        if (out.openedOk ())
            juce::PNGImageFormat ().writeImageToStream (image, out);
    }
    // The program quits whether or not the file opened; the inner block closes the stream before
    // that.
    juce::JUCEApplicationBase::quit ();
}
} // namespace t0rv4
