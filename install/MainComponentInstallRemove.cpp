// The main component's removal of a product after its confirmation, and the one move
// per run of plug-ins left in legacy folders.

#include "install/FileOperations.h"
#include "install/MainComponentInstallRules.h"
#include "ui/MainComponent.h"
#include "ui/MainRules.h"

namespace t0rv4
{
namespace
{
// After a failed relocation: the folder its first unmoved item still belongs in.
juce::String folderLeftToMoveInto (Installer& installer, const CatalogProduct& product)
{
    if (product.id.isEmpty ())
        return {};
    const juce::ScopedLock sl (installer.lock);
    const auto recorded = installer.loadInstalled ().getProperty (product.id, {});
    juce::StringArray paths;
    if (auto* list = recorded.getProperty ("paths", {}).getArray ())
        for (auto& path : *list)
            paths.add (path.toString ());
    return pendingRelocationFolder (installer.folders, paths);
}
} // namespace

void MainComponent::confirmRemove (const juce::String& productId)
{
    using namespace installFlowText;
    auto* card = lastCardWithId (cards, productId);
    if (card == nullptr || card->isBusy ())
        return;

    const auto paths = card->installed.paths;
    juce::StringArray lines;
    for (auto& path : paths)
        lines.add (fileFromPath (path) == juce::File () ? path : displayPath (fileFromPath (path), options.homeFolder));

    // No associated component: the alert keeps a plain pointer to it, which the window
    // could outlive.
    const auto box = juce::MessageBoxOptions ()
                         .withIconType (juce::MessageBoxIconType::NoIcon)
                         .withTitle (removeConfirmationTitle (card->product.name))
                         .withMessage (removeConfirmationMessage (lines, needsElevation (paths)))
                         .withButton (removeButton)
                         .withButton (cancelButton);
    juce::AlertWindow::showAsync (box,
        [self = juce::Component::SafePointer<MainComponent> (this), productId, paths] (int answer)
        {
            if (self != nullptr)
                self->startRemove (answer, productId, paths);
        });
}

void MainComponent::startRemove (int answer, const juce::String& productId, const juce::StringArray& confirmedPaths)
{
    if (answer != 1) // REMOVE; CANCEL, Escape and closing give 0
        return;

    for (auto* card : cardsWithId (cards, productId))
    {
        if (card->isBusy ())
            continue;
        card->setBusy (true, installFlowText::removing);
        installPool.addJob (
            [self = juce::Component::SafePointer<MainComponent> (this), product = card->product, worker = installer,
                confirmedPaths]
            {
                // Only what the dialog listed may go: a changed folder set since then
                // could make the removal find more.
                const auto result
                    = worker->uninstallListed (product, confirmedPaths).value_or (installFlowText::removalListChanged);
                juce::MessageManager::callAsync (
                    [self, id = product.id, result]
                    {
                        if (self != nullptr)
                            self->finishRemove (id, result);
                    });
            });
    }
}

void MainComponent::finishRemove (const juce::String& productId, const juce::String& result)
{
    for (auto* card : cardsWithId (cards, productId))
    {
        card->setBusy (false, {});
        card->setInstalledState (installer->detectInstalled (card->product));
        card->setStatusText (result);
    }
    updateCounts ();
    layoutCards ();
}

//==============================================================================
void MainComponent::checkPluginPlacement ()
{
    if (placementChecked)
        return;
    placementChecked = true;

    std::vector<CatalogProduct> toMove;
    for (auto* card : cards)
        if (installer->needsRelocation (card->product))
            toMove.push_back (card->product);
    if (toMove.empty ())
        return;

    installPool.addJob (
        [self = juce::Component::SafePointer<MainComponent> (this), worker = installer, toMove]
        {
            juce::StringArray failedNames, failedMessages;
            for (auto& product : toMove)
            {
                const auto sentence = worker->relocateInstalled (product);
                if (sentence.isEmpty ())
                    continue;
                // The folder of the item left to move (VST3 or CLAP); when everything moved
                // but an old copy stayed behind, the installer's sentence says that.
                const auto folder = folderLeftToMoveInto (*worker, product);
                failedNames.add (product.name);
                failedMessages.add (folder.isNotEmpty () ? relocationFailedMessage (folder) : sentence);
            }
            juce::MessageManager::callAsync (
                [self, failedNames, failedMessages]
                {
                    if (self != nullptr)
                        self->finishRelocation (failedNames, failedMessages);
                });
        });
}

void MainComponent::finishRelocation (const juce::StringArray& failedNames, const juce::StringArray& failedMessages)
{
    for (auto* card : cards)
        if (!card->isBusy ())
            card->setInstalledState (installer->detectInstalled (card->product));

    for (auto* card : cards)
        if (const auto failed = failedNames.indexOf (card->product.name); failed >= 0)
            card->setStatusText (failedMessages[failed]);
    updateCounts ();
    layoutCards ();
}
} // namespace t0rv4
