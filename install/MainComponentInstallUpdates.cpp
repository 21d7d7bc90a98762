// The main component's update chooser: UPDATE ALL, the one automatic showing per run
// for required updates, and the installs it confirms.

#include "install/UpdateChooser.h"
#include "ui/MainComponent.h"

namespace t0rv4
{
void MainComponent::showUpdateChooser ()
{
    std::vector<UpdateCandidate> candidates;
    for (auto* card : cards)
        candidates.push_back ({ card->product.id, card->product.name, card->installed.version,
            card->product.latestVersion, card->getState (), card->isUpdateRequired (), card->isBusy () });

    // Nothing opens when no idle card has an update or a required update.
    auto choices = collectUpdateChoices (candidates);
    if (choices.empty ())
        return;

    launchUpdateChooser (this, std::move (choices),
        [self = juce::Component::SafePointer<MainComponent> (this)] (const juce::StringArray& ids)
        {
            if (self != nullptr)
                self->installChosenUpdates (ids);
        });
}

void MainComponent::showRequiredUpdatesOnce ()
{
    if (requiredUpdatesShown)
        return;
    for (auto* card : cards)
    {
        if (!card->isBusy () && card->isUpdateRequired ())
        {
            // The flag is set before showing, so later calls in this run do nothing even if the
            // dialog is dismissed. It stays unset while only busy cards need an update.
            requiredUpdatesShown = true;
            showUpdateChooser ();
            return;
        }
    }
}

void MainComponent::installChosenUpdates (const juce::StringArray& productIds)
{
    // Each id goes through installProduct, so busy cards, preview mode and protected downloads get
    // the same checks as a single press.
    for (auto& id : productIds)
        installProduct (id);
}
} // namespace t0rv4
