// The main component's FOLDERS menu and dialog, the extra VST3 folder and the rescan
// that hands a new folder set to the installer.

#include "install/FoldersPanel.h"
#include "ui/Look.h"
#include "ui/MainComponent.h"

namespace t0rv4
{
namespace
{
// Result ids start at 1 because showMenuAsync reports 0 when the menu is dismissed without a
// choice.
enum FoldersMenuItem
{
    installFoldersItem = 1,
    rescanItem,
    locateVst3Item,
    forgetVst3Item
};
} // namespace

InstallPaths MainComponent::installFolders () const
{
    // Built from the home folder and the current settings, so an extra VST3 folder stored in
    // settings is part of the result.
    return t0rv4::installFolders (options.homeFolder, [this] (const juce::String& key) { return getSetting (key); });
}

void MainComponent::rescanInstalled ()
{
    // The folder set is computed outside the lock and only assigned under installer->lock, which
    // pool jobs also take when they read the installer's folders.
    const auto folders = installFolders ();
    {
        const juce::ScopedLock sl (installer->lock);
        installer->folders = folders;
    }
    // Busy cards keep their state; the finish handler of their job detects them again when it
    // runs.
    for (auto* card : cards)
        if (!card->isBusy ())
            card->setInstalledState (installer->detectInstalled (card->product));
    updateCounts ();
    layoutCards ();
    repaint ();
}

void MainComponent::showFoldersMenu ()
{
    // Rescan and the VST3 entries replace the installer's folder set, so they are greyed out while
    // any job runs. "Install folders" stays available.
    const bool idle = !isAnyCardBusy ();
    juce::PopupMenu menu;
    menu.addItem (installFoldersItem, "Install folders");
    menu.addItem (rescanItem, "Rescan installed products", idle);
    menu.addItem (locateVst3Item, "Locate moved VST3 folder...", idle);
    if (getSetting ("extraVst3").isNotEmpty ())
        menu.addItem (forgetVst3Item, "Forget extra VST3 folder", idle);

    menu.showMenuAsync (juce::PopupMenu::Options ().withTargetComponent (&foldersButton),
        [self = juce::Component::SafePointer<MainComponent> (this)] (int result)
        {
            if (self != nullptr)
                self->onFoldersMenuResult (result);
        });
}

void MainComponent::onFoldersMenuResult (int result)
{
    if (result == installFoldersItem)
    {
        // The dialog opens even while a job runs; its rescan callback goes through
        // rescanInstalled, which skips busy cards.
        showFoldersDialog ();
        return;
    }
    // A card may have turned busy while the menu was open.
    if (result <= 0 || isAnyCardBusy ())
        return;

    switch (result)
    {
    case rescanItem:
        rescanInstalled ();
        break;
    case locateVst3Item:
        // Held in a member so the chooser stays alive while its asynchronous dialog is open.
        folderChooser = std::make_unique<juce::FileChooser> ("Choose the folder containing your VST3 plug-ins");
        folderChooser->launchAsync (
            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
            [self = juce::Component::SafePointer<MainComponent> (this)] (const juce::FileChooser& chooser)
            {
                if (self != nullptr)
                    self->onExtraVst3FolderChosen (chooser);
            });
        break;
    case forgetVst3Item:
        if (settings != nullptr)
        {
            // The setting is removed and saved before the rescan, so installFolders no longer
            // includes the extra folder.
            settings->removeValue ("extraVst3");
            settings->saveIfNeeded ();
        }
        rescanInstalled ();
        break;
    default:
        break;
    }
}

void MainComponent::onExtraVst3FolderChosen (const juce::FileChooser& chooser)
{
    const auto folder = chooser.getResult ();
    // Busy is checked again because a job may have started while the chooser was open. A cancelled
    // chooser yields an empty File and changes nothing.
    if (isAnyCardBusy () || folder == juce::File () || !folder.isDirectory ())
        return;
    if (settings != nullptr)
    {
        settings->setValue ("extraVst3", folder.getFullPathName ());
        settings->saveIfNeeded ();
    }
    rescanInstalled ();
}

void MainComponent::showFoldersDialog ()
{
    // The panel's callback rescans through a SafePointer, so it does nothing once the main
    // component is gone.
    auto* panel
        = new FoldersPanel (settings, defaultInstallPaths (options.homeFolder), options.homeFolder.getFullPathName (),
            [self = juce::Component::SafePointer<MainComponent> (this)]
            {
                if (self != nullptr)
                    self->rescanInstalled ();
            });
    // The size is read before the window takes ownership of the panel, then reapplied once the
    // window exists.
    const auto width = panel->getWidth ();
    const auto height = panel->getHeight ();

    juce::DialogWindow::LaunchOptions launch;
    launch.content.setOwned (panel);
    launch.dialogTitle = "FOLDERS";
    launch.dialogBackgroundColour = palette::panel;
    launch.componentToCentreAround = this;
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;
    auto* window = launch.launchAsync ();
    // Fitted again: the frame was measured before the system's title bar took over.
    window->setContentComponentSize (width, height);
    window->centreAroundComponent (this, window->getWidth (), window->getHeight ());
}
} // namespace t0rv4
