// The main component's self-update: the banner's offer, the job on the work pool,
// its progress and its outcome.

#include "app/Settings.h"
#include "install/SelfUpdate.h"
#include "platform/Platform.h"
#include "ui/Look.h"
#include "ui/MainComponent.h"
#include "ui/ProductActions.h"

namespace t0rv4
{
namespace
{
// Runs the self-update that the banner offers. showSelfUpdateButton offers either an in-program
// update or a web download, and startSelfUpdate switches the banner to progress and posts a
// SelfUpdateJob to the work pool, where runSelfUpdateJob downloads and relaunches. Each result
// returns to the message thread through callAsync and a SafePointer, so a component that is
// already gone is skipped. finishSelfUpdate either quits so the relaunched program takes over, or
// records the failure, counts the attempt and offers the button again. The selfUpdating flag turns
// progress reports into no-ops whenever no update is running.
struct SelfUpdateJob
{
    juce::Component::SafePointer<MainComponent> owner;
    PlatformDownload download;
    juce::String version;
    juce::File workFolder;
    juce::StringArray arguments;
    LocalSource local;
};

void runSelfUpdateJob (const SelfUpdateJob& job)
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Owner and version are copied out of the job because the lambdas posted below run after this
    // function has returned.
    auto owner = job.owner;
    const auto version = job.version;

    // Every report goes to the banner; an update cannot be stopped.
    const ProgressCallback progress = [owner, version] (double fraction, const juce::String&)
    {
        // Reports arrive on the worker thread, so the banner is changed only from the message
        // thread, and only while the component still exists.
        juce::MessageManager::callAsync (
            [owner, version, fraction]
            {
                if (owner != nullptr)
                    owner->reportSelfUpdateProgress (version, fraction);
            });
        return true;
    };

    juce::File toStart;
    const auto error = performSelfUpdate (job.download, job.workFolder, executable, progress, toStart, job.local);
    // A relaunch is tried only when performSelfUpdate returned no error, using the toStart file it
    // filled in; if only the relaunch fails, started is false and the error text is empty.
    const bool started = error.isEmpty () && relaunchUpdated (toStart, job.arguments);
    juce::MessageManager::callAsync (
        [owner, error, started, version]
        {
            if (owner != nullptr)
                owner->finishSelfUpdate (error, started, version);
        });
}
} // namespace

void MainComponent::showSelfUpdateButton ()
{
    // Once two attempts have failed, selfUpdateAttempts is 2, so the banner falls back to DOWNLOAD
    // even when a download URL exists.
    if (selfUpdateAttempts < 2 && catalog.hubDownload.url.isNotEmpty ())
    {
        bannerButton.setButtonText ("UPDATE NOW");
        bannerButton.onClick = [this]
        {
            // The stored failure mark is cleared before the retry; finishSelfUpdate writes it
            // again if this attempt also fails.
            if (settings != nullptr)
                settings->removeValue (settingKeys::selfUpdateFailed);
            startSelfUpdate ();
        };
    }
    else
    {
        bannerButton.setButtonText ("DOWNLOAD");
        // The addresses come from the network: only a web page may open.
        const auto address = isWebAddress (catalog.hubDownload.url) ? catalog.hubDownload.url : catalog.hubPage;
        // The click tests the address again, so a hubPage that is not a web address opens nothing.
        bannerButton.onClick = [address]
        {
            if (isWebAddress (address))
                platform::openExternally (address);
        };
    }
    bannerButton.setVisible (true);
}

void MainComponent::startSelfUpdate ()
{
    selfUpdating = true;
    bannerColour = palette::gold;
    bannerText = selfUpdateStartText (catalog.hubVersion);
    bannerButton.setVisible (false);
    // Layout is recomputed because the banner button has just been hidden.
    resized ();
    repaint ();

    // The job holds copies of everything the worker needs; local sources are allowed only when the
    // catalogue itself was read from a local file.
    SelfUpdateJob job { this, catalog.hubDownload, catalog.hubVersion, options.dataFolder.getChildFile ("self-update"),
        options.arguments, catalogueIsLocalFile () ? LocalSource::allowed : LocalSource::refused };
    workPool.addJob ([job] { runSelfUpdateJob (job); });
}

void MainComponent::reportSelfUpdateProgress (const juce::String& version, double fraction)
{
    // Reports still queued after a failure has cleared the flag are dropped, so they cannot
    // overwrite the failure text.
    if (!selfUpdating)
        return;
    bannerText = selfUpdateProgressText (version, fraction);
    // Only the banner area is repainted, because a progress report does not change the layout.
    repaint (bannerArea);
}

void MainComponent::finishSelfUpdate (const juce::String& error, bool started, const juce::String& version)
{
    if (started)
    {
        // The new program runs beside this one until it has ended.
        juce::JUCEApplicationBase::quit ();
        return;
    }

    selfUpdating = false;
    setSetting (settingKeys::selfUpdateFailed, version);
    bannerColour = palette::amber;
    // The count must be raised before showSelfUpdateButton, which reads it to choose between the
    // two offers.
    ++selfUpdateAttempts;
    bannerText = selfUpdateFailedText (version, error);
    showSelfUpdateButton ();
    resized ();
    repaint ();
}
} // namespace t0rv4
