/*
 * Drives one product card: its buttons send clicks to the owner, and its state queries hand
 * product and installed state to the free rule functions. setBusy and setInstalledState store the
 * new state and then call refreshButtons, which re-derives captions, kinds and START's visibility
 * and lays the card out again. setProgress changes only the bar and caption. cancelFlag is created
 * once per card and shared with the jobs that hold copies of it.
 */
#include "ui/PluginRow.h"

#include "ui/Look.h"

namespace t0rv4
{
PluginRow::PluginRow (Listener* ownerToUse, const CatalogProduct& productToShow)
    : owner (ownerToUse)
    , product (productToShow)
    , cancelFlag (std::make_shared<std::atomic<bool>> (false))
{
    setKind (mainButton, "solid");
    startButton.setButtonText ("START");
    setKind (startButton, "ghost");
    moreButton.setButtonText ("...");
    moreButton.setTooltip ("Open this product's actions");
    setKind (moreButton, "ghost");

    // The lambdas capture this; the buttons are members, so they cannot outlive the card.
    mainButton.onClick = [this] { mainButtonClicked (); };
    startButton.onClick = [this]
    {
        if (owner != nullptr)
            owner->startProduct (product.id);
    };
    moreButton.onClick = [this]
    {
        if (owner != nullptr)
            owner->showProductMenu (*this);
    };

    addAndMakeVisible (mainButton);
    addAndMakeVisible (startButton);
    addAndMakeVisible (moreButton);
}

PluginRow::~PluginRow () = default;

RowState PluginRow::getState () const
{
    return rowStateOf (product, installed);
}

bool PluginRow::hasWindowsBuild () const
{
    return productHasWindowsBuild (product);
}

bool PluginRow::isUpdateRequired () const
{
    return updateRequiredFor (product, installed);
}

bool PluginRow::isMainActionEnabled () const
{
    return mainActionEnabledFor (product, installed);
}

void PluginRow::setBusy (bool shouldBeBusy, const juce::String& operation)
{
    busy = shouldBeBusy;
    operationText = operation;

    if (busy)
    {
        progress = 0.0;
        statusText.clear ();
    }
    else
    {
        progress = 1.0;
    }

    refreshButtons ();
    repaint ();
}

void PluginRow::setProgress (double fraction, const juce::String& text)
{
    // A report that arrives after the job finished must not bring the bar back.
    if (!busy)
        return;

    progress = fraction;
    operationText = text;
    // Only the caption is updated here; enablement and layout keep their busy values from
    // refreshButtons.
    mainButton.setButtonText (busyCaption ());
    repaint ();
}

void PluginRow::setStatusText (const juce::String& text)
{
    statusText = text;
    repaint ();
}

void PluginRow::setInstalledState (const InstalledState& state)
{
    installed = state;
    refreshButtons ();
    repaint ();
}

void PluginRow::requestCancel ()
{
    // An atomic store, so a job on another thread sees it at its next check.
    cancelFlag->exchange (true);
}

void PluginRow::refreshButtons ()
{
    const auto buttons = cardButtonsFor (product, installed, busy, operationText);

    mainButton.setEnabled (buttons.mainEnabled);
    setKind (mainButton, buttons.mainKind);
    mainButton.setButtonText (buttons.mainCaption);
    mainButton.setTooltip (buttons.mainTooltip);

    startButton.setVisible (buttons.startVisible);
    startButton.setButtonText ("START");
    moreButton.setEnabled (buttons.moreEnabled);

    // START's visibility changes the layout that cardLayoutFor returns, so the bounds are laid out
    // again at once.
    resized ();
}

juce::String PluginRow::busyCaption () const
{
    // A product counts as installed when it has any installed path.
    return busyCaptionFor (operationText, !installed.paths.isEmpty ());
}

void PluginRow::resized ()
{
    const auto layout = cardLayoutFor (getWidth (), getHeight (), startButton.isVisible ());
    imageArea = layout.imageArea;
    textArea = layout.textArea;
    moreButton.setBounds (layout.moreButton);
    mainButton.setBounds (layout.mainButton);
    startButton.setBounds (layout.startButton);
}

void PluginRow::mainButtonClicked ()
{
    // The owner may rebuild its cards in answer, so nothing of this card is used after the call.
    const auto id = product.id;

    if (busy)
    {
        // Other cards of the same id are stopped as well, so the job stops whichever card started
        // it.
        requestCancel ();
        if (owner != nullptr)
            for (auto* card : owner->getAllCards ())
                if (card != nullptr && card->product.id == id)
                    card->requestCancel ();
        return;
    }

    if (owner == nullptr)
        return;

    const auto state = getState ();

    // A web product, or an up-to-date product with a launch command, is started; an up-to-date
    // theme does nothing; anything else, such as Installable or UpdateAvailable, goes to install.
    if (product.kind == "web" || (state == RowState::UpToDate && installed.launch.isNotEmpty ()))
        owner->startProduct (id);
    else if (product.kind == "theme" && state == RowState::UpToDate)
        return;
    else
        owner->installProduct (id);
}
} // namespace t0rv4
