// The main component's install and update flow: the download-info request for
// protected products, the install jobs, their throttled progress and completion, and
// WHAT'S NEW after updates.

#include "install/MainComponentInstallRules.h"
#include "ui/MainComponent.h"

namespace t0rv4
{
void MainComponent::installProduct (const juce::String& productId)
{
    using namespace installFlowText;
    // Only the last card with this id is consulted. A card already running a job is ignored, so a
    // second press cannot start a parallel install.
    auto* card = lastCardWithId (cards, productId);
    if (card == nullptr || card->isBusy ())
        return;

    // Preview mode stops before the address is even inspected, and only leaves a note on the card.
    if (options.preview)
    {
        card->setStatusText (preview);
        return;
    }

    // A version is only carried over when the card records installed paths. An empty previous
    // version means a fresh install, and then no WHAT'S NEW is queued at the end.
    const auto previousVersion = card->installed.paths.isEmpty () ? juce::String () : card->installed.version;
    const auto product = card->product;
    const auto download = product.downloadFor (currentPlatform ());
    // An empty address ends quietly. A direct address installs at once with the catalogue's
    // checksum. Only a protected address falls through to the signed-in request below.
    switch (downloadKindOf (download.url))
    {
    case DownloadKind::none:
        return;
    case DownloadKind::direct:
        startInstall (product, download.url, download.sha256, previousVersion);
        return;
    case DownloadKind::protectedDownload:
        break;
    }

    // Without a session, the sign-in view opens and the request is dropped, not queued; the user
    // must press INSTALL again.
    if (!authService->isSignedIn ())
    {
        showSignIn ();
        card->setStatusText (signInFirst);
        return;
    }

    // The shared cancel flag is cleared before the card turns busy, so a stop left over from an
    // earlier job cannot abort this one.
    card->cancelFlag->store (false);
    card->setBusy (true, waiting);
    // The answer arrives later on the message thread. The product and previous version are
    // captured by value, so a card rebuilt in the meantime does not matter.
    apiClient->get (
        downloadInfoPath (product.id, product.latestVersion),
        [self = juce::Component::SafePointer<MainComponent> (this), product, previousVersion] (Api::Response answer)
        {
            if (self != nullptr)
                self->onDownloadInfo (product, previousVersion, answer);
        },
        true);
}

void MainComponent::onDownloadInfo (
    const CatalogProduct& product, const juce::String& previousVersion, const Api::Response& answer)
{
    if (answer.ok)
    {
        // Only an answer that has an address and a 64-character checksum starts the install. A
        // failed request, or an unusable answer, frees every card with this id and shows either
        // the request's error or the fixed invalid-info text.
        const auto info = DownloadInfo::fromData (answer.data);
        if (info.isUsable ())
        {
            // The copy is saved under the archive ending of the returned address. For example,
            // catalogue "synth.zip" with address ".../synth.tgz?t=1" becomes "synth.tgz". The
            // catalogue product itself is left untouched.
            auto named = product;
            auto& download = named.platformDownloads[currentPlatform ()];
            download.fileName = downloadFileNameFor (download.fileName, info.url);
            startInstall (named, info.url, info.sha256, previousVersion);
            return;
        }
    }

    const auto sentence = answer.ok ? installFlowText::invalidDownloadInfo : answer.errorMessage;
    for (auto* card : cardsWithId (cards, product.id))
    {
        card->setBusy (false, {});
        card->setStatusText (sentence);
    }
}

void MainComponent::startInstall (const CatalogProduct& product, const juce::String& url, const juce::String& sha256,
    const juce::String& previousVersion)
{
    auto* card = lastCardWithId (cards, product.id);
    if (card == nullptr)
        return;

    // The job is a copy of the product with this platform's address and checksum overwritten, so
    // the worker thread never reads the card itself.
    auto job = product;
    auto& download = job.platformDownloads[currentPlatform ()];
    download.url = url;
    download.sha256 = sha256;

    card->cancelFlag->store (false);
    card->setBusy (true, installFlowText::waiting);

    // Whether local sources are allowed is decided here on the message thread and handed to the
    // worker as a plain value.
    const auto local = catalogueIsLocalFile () ? LocalSource::allowed : LocalSource::refused;
    installPool.addJob (
        [self = juce::Component::SafePointer<MainComponent> (this), job, cancel = card->cancelFlag, worker = installer,
            previousVersion, local]
        {
            const auto id = job.id;
            auto throttle = std::make_shared<ProgressThrottle> (); // touched on this thread only
            // Returning false once the card's cancel flag is set is how a stop reaches the
            // installer. Reports the throttle rejects are dropped, not queued.
            const ProgressCallback report = [self, id, cancel, throttle] (double fraction, const juce::String& step)
            {
                if (throttle->shouldPost (juce::Time::getMillisecondCounter (), fraction))
                    juce::MessageManager::callAsync (
                        [self, id, fraction, step]
                        {
                            if (self != nullptr)
                                self->applyInstallProgress (id, fraction, step);
                        });
                return !cancel->load ();
            };

            // Runs on the pool thread. Its text result goes back by value, and finishInstall
            // treats an empty result as success.
            const auto result = worker->install (job, report, local);
            juce::MessageManager::callAsync (
                [self, id, result, previousVersion]
                {
                    if (self != nullptr)
                        self->finishInstall (id, result, previousVersion);
                });
        });
}

void MainComponent::applyInstallProgress (const juce::String& productId, double fraction, const juce::String& step)
{
    // Progress that arrives after a card stopped being busy is ignored, so a late message cannot
    // redraw a bar over the finished state.
    for (auto* card : cardsWithId (cards, productId))
        if (card->isBusy ())
            card->setProgress (fraction, step);
}

void MainComponent::finishInstall (
    const juce::String& productId, const juce::String& result, const juce::String& previousVersion)
{
    // When there is no settings object, the notes setting counts as on.
    const bool notesAfterUpdate = settings == nullptr || settings->getBoolValue ("notesAfterUpdate", true);
    for (auto* card : cardsWithId (cards, productId))
    {
        card->setBusy (false, {});
        card->setInstalledState (installer->detectInstalled (card->product));
        // An empty result or the stopped text leaves the card's status text as it was.
        if (result.isNotEmpty () && result != installFlowText::stopped)
            card->setStatusText (result);
        if (queuesWhatsNew (result, previousVersion, card->product.latestVersion, notesAfterUpdate))
            pendingNotes.push_back (whatsNewEntry (card->product, previousVersion));
    }
    updateCounts ();
    layoutCards ();

    // Notes wait until no card is busy, so an UPDATE ALL run opens one window for all of its
    // updates. The list is moved out and cleared before the window opens, so later installs start
    // from an empty list.
    if (isAnyCardBusy () || pendingNotes.empty ())
        return;
    auto entries = std::move (pendingNotes);
    pendingNotes.clear ();
    showNotesWindow (this, whatsNewTitle, std::move (entries), settings);
}
} // namespace t0rv4
