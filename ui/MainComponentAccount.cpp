// The main component's account side and product actions: the "..." menu, starting
// products, diagnostics, release notes, the account window and token balance, the
// sign-in view and the sign-in service's reports.

#include "install/MainComponentInstallRules.h"
#include "ui/AccountStorePanel.h"
#include "ui/AccountView.h"
#include "ui/Look.h"
#include "ui/MainComponent.h"
#include "ui/ProductActions.h"

namespace t0rv4
{
//==============================================================================
void MainComponent::startProduct (const juce::String& productId)
{
    // Each card that carries this id is handled in turn. A card that needs an update sends the
    // product to installProduct and stops the loop, so any later card with the same id is not
    // started.
    for (auto* card : cardsWithId (cards, productId))
    {
        if (card->isUpdateRequired ())
        {
            installProduct (productId);
            return;
        }
        // Web products are opened by address and never take the launch-file path below. The loop
        // then moves on to the next card with the id.
        if (card->product.kind == "web")
        {
            openWebProduct (card->product); // only ever an http(s) address; failures are not reported
            continue;
        }
        // A card with nothing recorded to launch is skipped without any message.
        if (card->installed.launch.isEmpty ())
            continue;
        // Project files are passed as such to startLaunchFile. A failed start is reported only on
        // that card's status line.
        if (!startLaunchFile (card->installed.launch, isProjectFile (card->product)))
            card->setStatusText (startFailureText (card->product));
    }
}

// The menu's entries come from the clicked card's product. The installed state and busy flag come
// from the last card sharing its id, which falls back to the clicked card when none is found.
void MainComponent::showProductMenu (PluginRow& card)
{
    // The conditions follow the last card with the id, ordinarily the clicked one.
    const auto productId = card.product.id;
    const auto same = cardsWithId (cards, productId);
    const auto* meant = same.empty () ? &card : same.back ();

    juce::PopupMenu menu;
    for (const auto& item : productMenuItems (card.product, meant->installed, meant->isBusy (), options.preview))
        menu.addItem (item.id, item.caption);

    // The menu answers asynchronously and the component may be gone by then. The callback keeps
    // only the id and the project flag, not the card, because rebuildCards can delete cards in the
    // meantime.
    juce::Component::SafePointer<MainComponent> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&card.moreButton).withMinimumWidth (220),
        [self, productId, project = isProjectFile (card.product)] (int result)
        {
            if (self != nullptr)
                self->onProductMenuResult (productId, project, result);
        });
}

// productMenuAction turns the menu item number into an action, using the project flag captured
// when the menu opened. Every action looks the product up again by id, so it reaches each card
// that has the id at the moment of choosing.
void MainComponent::onProductMenuResult (const juce::String& productId, bool projectFile, int result)
{
    switch (productMenuAction (result, projectFile))
    {
    case ProductMenuAction::revealProjectFile:
        // Each card with this id whose launch path is set is revealed. With two such cards, two
        // file-manager windows open.
        for (auto* card : cardsWithId (cards, productId))
            if (card->installed.launch.isNotEmpty ())
                revealInFileManager (card->installed.launch);
        break;
    case ProductMenuAction::showReleaseNotes:
        showReleaseNotes (productId);
        break;
    case ProductMenuAction::start:
        startProduct (productId);
        break;
    case ProductMenuAction::confirmRemove:
        confirmRemove (productId);
        break;
    case ProductMenuAction::confirmRestore:
        confirmRestoreProduct (productId);
        break;
    case ProductMenuAction::copyDiagnostics:
        copyProductDiagnostics (productId);
        break;
    case ProductMenuAction::none:
        break;
    }
}

// Restoring is done by a fresh install of the product after the user confirms.
void MainComponent::confirmRestoreProduct (const juce::String& productId)
{
    using namespace productActionText;
    // No associated component: the alert keeps a plain pointer to it, which the window
    // could outlive.
    juce::Component::SafePointer<MainComponent> self (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, restoreTitle, restoreMessage,
        restoreContinue, restoreCancel, nullptr,
        juce::ModalCallbackFunction::create (
            [self, productId] (int result)
            {
                // In an OK/Cancel box, 1 is the OK button, so Cancel or a dismissed box does
                // nothing.
                if (result == 1 && self != nullptr)
                    self->installProduct (productId);
            }));
}

void MainComponent::copyProductDiagnostics (const juce::String& productId)
{
    // Each matching card copies its own text, and every copy replaces the one before. The
    // clipboard is left holding the last card's diagnostics.
    for (auto* card : cardsWithId (cards, productId))
        juce::SystemClipboard::copyTextToClipboard (productDiagnosticsText (card->product, card->installed));
}

void MainComponent::showReleaseNotes (const juce::String& productId)
{
    // One notes window opens per card with this id.
    for (auto* card : cardsWithId (cards, productId))
    {
        NotesEntry entry;
        entry.title = card->product.name;
        // The installed version is filled in only when the product has install paths. A product
        // that is not installed shows no installed version in the window.
        if (!card->installed.paths.isEmpty ())
            entry.installedVersion = card->installed.version;
        entry.releases = card->product.releases;
        showNotesWindow (this, releaseNotesTitle, { entry }, settings);
    }
}

//==============================================================================
void MainComponent::showAccountWindow ()
{
    // Preview mode shows sample data in a window that is not stored in accountWindow. Later
    // answers therefore never reach it.
    if (options.preview)
    {
        // Sample data only; no answer ever updates this one, so it is not remembered.
        openAccountWindow (this, {}, true);
        return;
    }
    // When signed in, the window opens after the account answer arrives in onAccountAnswer.
    // Otherwise the sign-in overlay is shown instead.
    if (authService->isSignedIn ())
        fetchAccount (true);
    else
        showSignIn ();
}

juce::Component* MainComponent::getAccountWindow () const noexcept
{
    return accountWindow.getComponent ();
}

void MainComponent::showSignIn ()
{
    // The overlay is created once and listened to by this component. Later calls only resize it,
    // show it and bring it to the front.
    if (loginOverlay == nullptr)
    {
        loginOverlay = std::make_unique<LoginComponent> (*authService);
        loginOverlay->addListener (this);
        addChildComponent (*loginOverlay);
    }
    // It is sized on every call so it covers the whole component, whatever size that has now.
    loginOverlay->setBounds (getLocalBounds ());
    loginOverlay->setVisible (true);
    loginOverlay->toFront (false);
}

void MainComponent::fetchAccount (bool openWindow)
{
    // Without a session nothing is asked, and any flags from an earlier request stay as they were.
    if (options.preview || !authService->isSignedIn ())
        return;

    accountRequestPending = true;
    // An explicit request disables the account button until the answer comes, so the window cannot
    // be asked for twice.
    if (openWindow)
    {
        openAccountWhenLoaded = true;
        accountButton.setEnabled (false);
    }

    // Only the newest request's answer is used. If calls get numbers 4 and 5, the answer to 4 is
    // ignored when it arrives.
    const int requestId = ++accountRequestId;
    juce::Component::SafePointer<MainComponent> self (this);
    apiClient->get (
        "/account",
        [self, requestId] (Api::Response response)
        {
            if (self != nullptr && self->accountRequestId == requestId)
                self->onAccountAnswer (response);
        },
        true);
}

void MainComponent::onAccountAnswer (const Api::Response& response)
{
    // An answer that arrives after signing out is dropped. authStateChanged has already reset the
    // flags and the button.
    if (!authService->isSignedIn ())
        return;

    accountRequestPending = false;
    // The flag is read before it is cleared, so a background refresh never opens the window.
    const bool asked = openAccountWhenLoaded;
    openAccountWhenLoaded = false;
    accountButton.setEnabled (true);

    // A failed fetch always changes the token caption, but it shows an alert only when the user
    // asked for the window.
    if (!response.ok)
    {
        setCaptionIfDifferent (tokenStoreButton, "SYNC FAILED");
        if (asked)
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, "ACCOUNT UNAVAILABLE", response.errorMessage);
        return;
    }

    setCaptionIfDifferent (tokenStoreButton, tokenStoreCaption (readAccount (response.data).tokens));

    // An open window is refreshed with the new data even by background fetches. A new window is
    // opened only when the user asked for one.
    auto* panel = dynamic_cast<AccountStorePanel*> (accountWindow.getComponent ());
    if (panel == nullptr)
    {
        if (asked)
            accountWindow = openAccountWindow (this, response.data.clone (), false);
        return;
    }

    panel->setAccountData (response.data.clone ());
    if (asked)
        if (auto* window = panel->getTopLevelComponent ())
            window->toFront (true);
}

//==============================================================================
void MainComponent::authStateChanged (bool signedIn)
{
    // Signing in reloads the catalogue, and refreshCatalogue also fetches the account in the
    // background.
    if (signedIn)
    {
        refreshCatalogue ();
        setCaptionIfDifferent (accountButton, "ACCOUNT");
        setKind (accountButton, "solid");
        return;
    }

    // Raising the number makes any answer still out fail the check in fetchAccount's callback. The
    // pending and open flags are then cleared by hand.
    ++accountRequestId; // answers still out are dropped
    accountRequestPending = false;
    openAccountWhenLoaded = false;
    accountButton.setEnabled (true);
    setCaptionIfDifferent (tokenStoreButton, "TOKEN STORE");
    // An open account window is emptied rather than closed.
    if (auto* panel = dynamic_cast<AccountStorePanel*> (accountWindow.getComponent ()))
        panel->setAccountData ({});
    setCaptionIfDifferent (accountButton, "SIGN IN");
    setKind (accountButton, "ghost");
}

void MainComponent::authError (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "SIGN IN", message);
}

void MainComponent::sessionRestoreStarted ()
{
    // The flag stays set until sessionRestoreFinished clears it.
    sessionRestorePending = true;
}

void MainComponent::sessionRestoreFinished (bool signedIn)
{
    juce::ignoreUnused (signedIn);
    sessionRestorePending = false;

    // A restore can end without a session while the service still holds one (its token
    // refresh worked, the session check did not): the window follows the service, never
    // the flag, so it cannot read SIGN IN while tokens are being sent. The sign-in itself
    // was reported through authStateChanged already.
    if (authService->isSignedIn ())
        return;
    // With no session left, the signed-out state is applied and the catalogue is reloaded.
    authStateChanged (false);
    refreshCatalogue ();
}

void MainComponent::loginClosed ()
{
    // The overlay is only hidden and kept, so showSignIn can reuse it.
    if (loginOverlay != nullptr)
        loginOverlay->setVisible (false);
}

// Nothing happens when this is clicked.
void MainComponent::createAccountClicked () { }
} // namespace t0rv4
