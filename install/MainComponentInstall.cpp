// The main component's install, removal, folders, self-update and project-file
// operations.

#include "platform/Platform.h"
#include "ui/MainComponent.h"
#include "ui/ProductActions.h"

namespace t0rv4
{
namespace
{
PluginRow* lastCardWithId (const juce::OwnedArray<PluginRow>& cards, const juce::String& productId)
{
    for (int i = cards.size (); --i >= 0;)
        if (cards[i]->product.id == productId)
            return cards[i];
    return nullptr;
}
} // namespace

void MainComponent::installProduct (const juce::String& productId)
{
    auto* card = lastCardWithId (cards, productId);
    if (card == nullptr || card->isBusy ())
        return;

    if (options.preview)
    {
        card->setStatusText ("Preview mode: real downloads are disabled.");
        return;
    }

    const auto download = card->product.downloadFor (currentPlatform ());
    if (download.url.isEmpty ())
        return;

    if (download.url.startsWithIgnoreCase ("qmv://") && !authService->isSignedIn ())
    {
        showSignIn ();
        card->setStatusText ("Sign in, then press INSTALL again.");
    }
}

void MainComponent::confirmRemove (const juce::String& productId)
{
    juce::ignoreUnused (productId);
}

void MainComponent::showUpdateChooser () { }

void MainComponent::showRequiredUpdatesOnce ()
{
    if (requiredUpdatesShown)
        return;
    for (auto* card : cards)
    {
        if (!card->isBusy () && card->isUpdateRequired ())
        {
            requiredUpdatesShown = true;
            showUpdateChooser ();
            return;
        }
    }
}

void MainComponent::showSelfUpdateButton ()
{
    if (selfUpdateAttempts < 2 && catalog.hubDownload.url.isNotEmpty ())
    {
        bannerButton.setButtonText ("UPDATE NOW");
        bannerButton.onClick = [this]
        {
            if (settings != nullptr)
                settings->removeValue ("selfUpdateFailed");
            startSelfUpdate ();
        };
    }
    else
    {
        bannerButton.setButtonText ("DOWNLOAD");
        const auto address = catalog.hubDownload.url.isNotEmpty () ? catalog.hubDownload.url : catalog.hubPage;
        bannerButton.onClick = [address]
        {
            // The address comes from the network: only a web page may open.
            if (isWebAddress (address))
                platform::openExternally (address);
        };
    }
    bannerButton.setVisible (true);
}

void MainComponent::startSelfUpdate () { }

void MainComponent::checkPluginPlacement ()
{
    placementChecked = true;
}

void MainComponent::mergeLocalProjects (Catalog& catalogue)
{
    juce::ignoreUnused (catalogue);
}

InstallPaths MainComponent::installFolders () const
{
    return t0rv4::installFolders (options.homeFolder, [this] (const juce::String& key) { return getSetting (key); });
}

void MainComponent::rescanInstalled ()
{
    const auto folders = installFolders ();
    {
        const juce::ScopedLock sl (installer->lock);
        installer->folders = folders;
    }
    for (auto* card : cards)
        if (!card->isBusy ())
            card->setInstalledState (installer->detectInstalled (card->product));
    updateCounts ();
    layoutCards ();
    repaint ();
}

void MainComponent::showFoldersMenu () { }

void MainComponent::showProjectStorageMenu () { }
} // namespace t0rv4
