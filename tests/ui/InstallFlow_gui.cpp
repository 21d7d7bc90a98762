/*
 * Runs the library window end to end against the local server. It checks what installs, updates,
 * removals, quitting and folder changes leave on the cards, on disk, in the settings and among the
 * open modal windows. The InstallFlow fixture opens the main component and waits for the
 * catalogue, then optionally signs in. It drives cards through installProduct or their main
 * button, pumping the message loop until a card goes busy and then idle again. Each test sets the
 * server's behaviour through server.control, such as slow chunked file downloads or forced failing
 * answers. Results are read from card state and status text, from installed.json and from the
 * plug-in folders under the test home, and writeShot saves PNG snapshots of the dialogs.
 */
#include "app/App.h"
#include "install/FoldersPanel.h"
#include "install/MainComponentInstallRules.h"
#include "install/UpdateChooser.h"
#include "tests/ui/MainComponentFixture.h"
#include "ui/NotesPanel.h"

using namespace t0rv4;
using namespace t0rv4::test;

// Installing, updating and removing the demo products for real: the library window
// under the test display, the install engine and the local web server, with the
// plug-in folders inside the test's home folder.
namespace
{
// Counts every modal component with this name, so a test can show a dialog opened exactly once,
// not merely that one exists.
int modalsNamed (const juce::String& name)
{
    int n = 0;
    auto* manager = juce::ModalComponentManager::getInstance ();
    for (int i = 0; i < manager->getNumModalComponents (); ++i)
        n += manager->getModalComponent (i)->getName () == name ? 1 : 0;
    return n;
}

// Searches direct children only and returns the first TextButton with the exact caption, or
// nullptr.
juce::TextButton* buttonCaptioned (juce::Component& parent, const juce::String& caption)
{
    for (auto* child : parent.getChildren ())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText () == caption)
            return button;
    return nullptr;
}

juce::File writeShot (const juce::String& name, juce::Component& component, const juce::File& fallbackFolder)
{
    // When TQ_MAIN_SHOTS is set, every snapshot goes to that one folder. Otherwise it goes to the
    // folder passed in.
    const auto env = juce::SystemStats::getEnvironmentVariable ("TQ_MAIN_SHOTS", {});
    const auto folder = env.isNotEmpty () ? juce::File (env) : fallbackFolder;
    folder.createDirectory ();
    const auto file = folder.getChildFile (name + ".png");
    // juce::FileOutputStream writes after any existing content, so the old image is deleted first
    // to keep the PNG valid.
    file.deleteFile ();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk ());
    // The snapshot covers the component's local bounds at scale 1.
    EXPECT_TRUE (juce::PNGImageFormat ().writeImageToStream (
        component.createComponentSnapshot (component.getLocalBounds (), true, 1.0f), out));
    return file;
}

// A bundle folder with the maker's metadata, as detection recognises it.
juce::File makeBundle (const juce::File& bundle, const juce::String& version)
{
    bundle.getChildFile ("Contents/Resources").createDirectory ();
    // The Name field is the bundle's file name without its extension, and Version is the given
    // string, so detection reads back exactly that version.
    bundle.getChildFile ("Contents/Resources/moduleinfo.json")
        .replaceWithText ("{\"Name\": \"" + bundle.getFileNameWithoutExtension () + "\", \"Version\": \"" + version
            + "\", \"Vendor\": \"Tessaly Music Group\"}");
    return bundle;
}

struct InstallFlow : LibraryWindow
{
    test::LocalServer server;

    // Open menus and modal dialogs are dismissed, and the loop is pumped to handle their closing
    // messages. This happens before the LibraryWindow base is destroyed, which C++ does after this
    // body.
    ~InstallFlow () override
    {
        juce::PopupMenu::dismissAllActiveMenus ();
        juce::ModalComponentManager::getInstance ()->cancelAllModalComponents ();
        pump (100);
    }

    // Options such as --preview pass through options. The catalogue must finish loading within the
    // 20000 timeout before the component is returned.
    MainComponent& openLoaded (juce::StringArray extra = {})
    {
        auto& m = open (options (extra), server.apiBase ());
        EXPECT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));
        return m;
    }

    void signIn ()
    {
        // Signs in with the server's demo account and waits until the auth service reports signed
        // in.
        main->getAuthService ()->signIn ("demo@tessaly.test", "quillon-demo", false);
        ASSERT_TRUE (pumpUntil ([this] { return main->getAuthService ()->isSignedIn (); }, 20000));
    }

    PluginRow* card (const juce::String& id) const { return lastCardWithId (main->getCards (), id); }

    // A missing card counts as unsettled, so waiting for settled also waits for the card to exist.
    bool settled (const juce::String& id) const
    {
        auto* c = card (id);
        return c != nullptr && !c->isBusy ();
    }

    // Installs through the card's own button and waits until the card is idle again.
    void installAndWait (const juce::String& id)
    {
        // The card is idle before the job starts, so the helper waits for busy first. Checking
        // settled alone would return at once, before the install had run.
        ASSERT_NE (card (id), nullptr) << id;
        main->installProduct (id);
        ASSERT_TRUE (pumpUntil ([&] { return card (id)->isBusy (); }, 5000)) << id;
        ASSERT_TRUE (pumpUntil ([&] { return settled (id); }, 60000)) << id;
    }

    // These are the default install folders under the test home, each ending in the maker's
    // subfolder.
    juce::File vst3Folder () const { return home.child ("Program Files/Common Files/VST3/Tessaly Music Group"); }
    juce::File clapFolder () const { return home.child ("Program Files/Common Files/CLAP/Tessaly Music Group"); }

    juce::var registry () const { return juce::JSON::parse (dataFolder ().getChildFile ("installed.json")); }

    // Merges one entry, holding the version and a paths array, into the registry object. When the
    // file is missing or not an object it starts from a new object, then rewrites installed.json.
    // Tests call it before opening the window, so the window starts up with these installs on
    // record.
    void writeRegistry (const juce::String& id, const juce::String& version, const juce::StringArray& paths)
    {
        auto* entry = new juce::DynamicObject ();
        entry->setProperty ("version", version);
        juce::Array<juce::var> list;
        for (auto& p : paths)
            list.add (p);
        entry->setProperty ("paths", list);
        auto all = registry ();
        if (!all.isObject ())
            all = new juce::DynamicObject ();
        all.getDynamicObject ()->setProperty (juce::Identifier (id), juce::var (entry));
        dataFolder ().createDirectory ();
        dataFolder ().getChildFile ("installed.json").replaceWithText (juce::JSON::toString (all));
    }

    // Polls the modal list for an AlertWindow with this title. On timeout it records a failure and
    // returns nullptr, so callers still need ASSERT_NE before using the result.
    juce::AlertWindow* waitForAlert (const juce::String& title)
    {
        juce::AlertWindow* alert = nullptr;
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                alert = dynamic_cast<juce::AlertWindow*> (modalNamed (title));
                return alert != nullptr;
            }))
            << title;
        return alert;
    }

    void press (juce::Component& parent, const juce::String& caption)
    {
        // Asserts that the button exists, then clicks it and pumps so the click's handlers run
        // before the next check.
        auto* button = buttonCaptioned (parent, caption);
        ASSERT_NE (button, nullptr) << caption;
        button->triggerClick ();
        pump (100);
    }
};
} // namespace

TEST_F (InstallFlow, SignedOutProtectedInstallOpensTheSignInView)
{
    auto& m = openLoaded ();
    ASSERT_NE (card ("aurum-comp"), nullptr);
    // Signed out, the protected product's button opens the sign-in overlay instead of installing.
    // The card stays idle with a hint, and the server sees no download request.
    card ("aurum-comp")->mainButton.triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return m.getLoginOverlay () != nullptr && m.getLoginOverlay ()->isVisible (); }));
    EXPECT_EQ (card ("aurum-comp")->getStatusText (), "Sign in, then press INSTALL again.");
    EXPECT_FALSE (card ("aurum-comp")->isBusy ());
    EXPECT_EQ (requestsEndingWith (server, "/download"), 0);
}

TEST_F (InstallFlow, PreviewModeInstallsNothing)
{
    openLoaded ({ "--preview" });
    for (auto* id : { "quill-meter", "aurum-comp" })
    {
        // In preview mode installProduct answers at once with a status line and leaves the card
        // idle.
        main->installProduct (id);
        EXPECT_EQ (card (id)->getStatusText (), "Preview mode: real downloads are disabled.");
        EXPECT_FALSE (card (id)->isBusy ());
    }
    // The pump gives any stray request time to reach the server before both request counts are
    // checked.
    pump (300);
    EXPECT_EQ (requestsEndingWith (server, "/download"), 0);
    EXPECT_EQ (requestsEndingWith (server, ".zip"), 0);
}

TEST_F (InstallFlow, SignedInInstallRunsTheWholeRoadAndRefreshesTheCard)
{
    openLoaded ();
    signIn ();
    EXPECT_EQ (card ("aurum-comp")->getState (), RowState::Installable);

    card ("aurum-comp")->mainButton.triggerClick ();
    // Waits for the card to be idle and UpToDate, then checks each result of the install: the VST3
    // bundle directory, the CLAP file, two recorded paths, one versioned download request and the
    // registry version.
    ASSERT_TRUE (pumpUntil ([&]
        { return !card ("aurum-comp")->isBusy () && card ("aurum-comp")->getState () == RowState::UpToDate; },
        60000));

    auto* c = card ("aurum-comp");
    EXPECT_EQ (c->getStatusText (), "");
    EXPECT_EQ (c->installed.version, "1.4.0");
    EXPECT_TRUE (vst3Folder ().getChildFile ("Aurum Comp.vst3").isDirectory ());
    EXPECT_TRUE (clapFolder ().getChildFile ("Aurum Comp.clap").existsAsFile ());
    EXPECT_EQ (c->installed.paths.size (), 2);
    EXPECT_EQ (requestsEndingWith (server, "/products/aurum-comp/versions/1.4.0/download"), 1);
    EXPECT_EQ (registry ().getProperty ("aurum-comp", {}).getProperty ("version", {}).toString (), "1.4.0");
}

TEST_F (InstallFlow, BadDownloadInfoAnswersShowTheirSentence)
{
    openLoaded ();
    signIn ();

    // The short checksum form is rejected before anything is installed, and the card goes back to
    // Installable.
    server.control (json (R"({"wrongChecksum": ["aurum-comp"], "checksumForm": "short"})"));
    installAndWait ("aurum-comp");
    EXPECT_EQ (card ("aurum-comp")->getStatusText (), "The server did not provide a valid download checksum.");
    EXPECT_EQ (card ("aurum-comp")->getState (), RowState::Installable);

    // A 404 on the download route carries its own message, which the card shows word for word.
    // Nothing reaches the VST3 folder.
    server.control (json (R"({"wrongChecksum": false, "faults": [{"path": "/download$", "status": 404,
        "message": "That version is gone."}]})"));
    installAndWait ("aurum-comp");
    EXPECT_EQ (card ("aurum-comp")->getStatusText (), "That version is gone.");
    EXPECT_FALSE (vst3Folder ().getChildFile ("Aurum Comp.vst3").exists ());
}

TEST_F (InstallFlow, StopDuringTheDownloadLeavesTheCardIdle)
{
    // Files arrive in 1024-byte chunks with 50 ms pauses, so the download is still running when
    // the test presses the button again.
    server.control (json (R"({"faults": [{"path": "^/files/", "chunkSize": 1024, "chunkDelayMs": 50}]})"));
    openLoaded ();
    card ("quill-meter")->mainButton.triggerClick ();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // The failure output prints operation, progress and status, so a stall shows how far
            // the job got.
            return card ("quill-meter")->getOperationText ().startsWith ("Downloading")
                && card ("quill-meter")->getProgress () > 0;
        },
        20000))
        << card ("quill-meter")->getOperationText () << " " << card ("quill-meter")->getProgress () << " "
        << card ("quill-meter")->getStatusText ();

    card ("quill-meter")->mainButton.triggerClick (); // the busy card's button stops it
    ASSERT_TRUE (pumpUntil ([&] { return settled ("quill-meter"); }, 20000));
    // A stopped download leaves no status text, no bundle, and the card Installable again.
    EXPECT_EQ (card ("quill-meter")->getStatusText (), "");
    EXPECT_EQ (card ("quill-meter")->getState (), RowState::Installable);
    EXPECT_FALSE (vst3Folder ().getChildFile ("Quill Meter.vst3").exists ());
}

TEST_F (InstallFlow, TwoUpdatesOpenOneWhatsNewWithBoth)
{
    // The server first offers the older versions 1.3.2 and 2.0.0. Clearing the override later
    // turns both installs into available updates.
    server.control (json (R"({"latestVersion": {"aurum-comp": "1.3.2", "velvet-verb": "2.0.0"}})"));
    auto& m = openLoaded ();
    signIn ();
    installAndWait ("aurum-comp");
    installAndWait ("velvet-verb");
    EXPECT_EQ (card ("velvet-verb")->installed.version, "2.0.0") << card ("velvet-verb")->getStatusText ();
    EXPECT_EQ (modalsNamed ("WHAT'S NEW"), 0); // first installs bring no notes

    server.control (json (R"({"latestVersion": {}})"));
    m.refreshCatalogue ();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            return card ("aurum-comp")->getState () == RowState::UpdateAvailable
                && card ("velvet-verb")->getState () == RowState::UpdateAvailable;
        },
        20000));

    bool openedEarly = false;
    m.installChosenUpdates ({ "aurum-comp", "velvet-verb" });
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // Checked on every poll: the notes window must never be open while any card is busy.
            openedEarly = openedEarly || (modalsNamed ("WHAT'S NEW") > 0 && m.isAnyCardBusy ());
            return !m.isAnyCardBusy () && modalsNamed ("WHAT'S NEW") > 0;
        },
        60000));
    // The extra pump gives a second notes window time to appear before the count must equal
    // exactly one.
    pump (300);
    EXPECT_FALSE (openedEarly);
    EXPECT_EQ (modalsNamed ("WHAT'S NEW"), 1);
    EXPECT_EQ (card ("aurum-comp")->installed.version, "1.4.0");
    EXPECT_EQ (card ("velvet-verb")->installed.version, "2.1.0");
    auto* window = dynamic_cast<juce::DialogWindow*> (modalNamed ("WHAT'S NEW"));
    ASSERT_NE (window, nullptr);
    // Both updates, in the order they finished.
    auto* notes = dynamic_cast<NotesPanel*> (window->getContentComponent ());
    ASSERT_NE (notes, nullptr);
    const auto text = notes->getNotesText ();
    EXPECT_GE (text.indexOf ("Aurum Comp"), 0) << text;
    EXPECT_GT (text.indexOf ("Velvet Verb"), text.indexOf ("Aurum Comp")) << text;
    writeShot ("whats-new", *window, home.child ("shots"));
}

TEST_F (InstallFlow, RemoveAsksFirstAndCancelKeepsTheFiles)
{
    auto& m = openLoaded ();
    installAndWait ("quill-meter");
    const auto bundle = vst3Folder ().getChildFile ("Quill Meter.vst3");
    ASSERT_TRUE (bundle.isDirectory ());

    // confirmRemove only asks for confirmation; the files stay until REMOVE is pressed.
    m.confirmRemove ("quill-meter");
    auto* alert = waitForAlert ("REMOVE QUILL METER?");
    ASSERT_NE (alert, nullptr);
    EXPECT_NE (buttonCaptioned (*alert, "REMOVE"), nullptr);
    writeShot ("remove-confirmation", *alert, home.child ("shots"));

    // Cancel closes the alert without starting a job, so the bundle and the card stay as they
    // were.
    press (*alert, "CANCEL");
    ASSERT_TRUE (pumpUntil ([] { return modalNamed ("REMOVE QUILL METER?") == nullptr; }));
    pump (300);
    EXPECT_FALSE (card ("quill-meter")->isBusy ());
    EXPECT_TRUE (bundle.isDirectory ());

    m.confirmRemove ("quill-meter");
    alert = waitForAlert ("REMOVE QUILL METER?");
    ASSERT_NE (alert, nullptr);
    // Confirming deletes the bundle, clears the status, sets the card back to Installable and
    // drops its registry entry.
    press (*alert, "REMOVE");
    ASSERT_TRUE (pumpUntil ([&] { return settled ("quill-meter"); }, 20000));
    EXPECT_FALSE (bundle.exists ());
    EXPECT_EQ (card ("quill-meter")->getStatusText (), "");
    EXPECT_EQ (card ("quill-meter")->getState (), RowState::Installable);
    EXPECT_FALSE (registry ().hasProperty ("quill-meter"));
}

TEST_F (InstallFlow, RemovalDeletesOnlyWhatTheDialogListed)
{
    auto& m = openLoaded ();
    installAndWait ("quill-meter");
    const auto bundle = vst3Folder ().getChildFile ("Quill Meter.vst3");

    m.confirmRemove ("quill-meter");
    auto* alert = waitForAlert ("REMOVE QUILL METER?");
    ASSERT_NE (alert, nullptr);

    // While the dialog is open the user points to another VST3 folder holding a copy.
    const auto moved = makeBundle (home.child ("Moved VST3/Quill Meter.vst3"), "1.0.1");
    // Adding the extra folder and rescanning gives the card a second installed path, one the open
    // dialog never listed.
    settings->setValue ("extraVst3", home.child ("Moved VST3").getFullPathName ());
    m.rescanInstalled ();
    ASSERT_EQ (card ("quill-meter")->installed.paths.size (), 2);

    // The path list changed after the dialog opened, so removal deletes neither copy and reports
    // removalListChanged.
    press (*alert, "REMOVE");
    ASSERT_TRUE (pumpUntil ([&] { return settled ("quill-meter"); }, 20000));
    EXPECT_TRUE (moved.isDirectory ());
    EXPECT_TRUE (bundle.isDirectory ());
    EXPECT_EQ (card ("quill-meter")->getStatusText (), installFlowText::removalListChanged);
}

TEST_F (InstallFlow, QuittingDuringAnInstallEndsCleanly)
{
    server.control (json (R"({"faults": [{"path": "^/files/", "chunkSize": 1024, "chunkDelayMs": 50}]})"));
    openLoaded ();
    card ("quill-meter")->mainButton.triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return card ("quill-meter")->getProgress () > 0; }, 20000));

    // The window's quit request: it asks first, and QUIT closes at once.
    bool quit = false;
    // With a card busy, confirmQuit shows the STILL INSTALLING alert. QUIT must call the callback
    // synchronously, since quit is checked right after the press.
    confirmQuit (main->isAnyCardBusy (), [&] { quit = true; });
    auto* alert = waitForAlert ("STILL INSTALLING");
    ASSERT_NE (alert, nullptr);
    press (*alert, "QUIT");
    ASSERT_TRUE (quit);

    const auto started = juce::Time::getMillisecondCounterHiRes ();
    // close must return within 5000 ms even though a slow download is still running.
    close ();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes () - started, 5000.0);
    pump (500); // messages the job posted late find no main component
    // Neither the bundle nor the partial download folder may remain after the quit.
    EXPECT_FALSE (vst3Folder ().getChildFile ("Quill Meter.vst3").exists ());
    EXPECT_FALSE (dataFolder ().getChildFile ("downloads/quill-meter").exists ());
}

TEST_F (InstallFlow, ARunningJobSharesTheInstallerWithTheWindow)
{
    server.control (json (R"({"faults": [{"path": "^/files/", "chunkSize": 1024, "chunkDelayMs": 50}]})"));
    openLoaded ();
    // A weak_ptr watches the installer without owning it. The count is one owner while idle and
    // two once the job runs, and the installer has expired after close.
    const std::weak_ptr<Installer> installer = main->getInstaller ();
    EXPECT_EQ (installer.use_count (), 1);
    card ("quill-meter")->mainButton.triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return card ("quill-meter")->getProgress () > 0; }, 20000));

    // However long the job still runs after the window's wait, its installer stays.
    EXPECT_EQ (installer.use_count (), 2);
    close ();
    EXPECT_TRUE (installer.expired ());
}

TEST_F (InstallFlow, FoldersDialogShowsFourRowsAndWritesTheSettings)
{
    auto& m = openLoaded ();
    m.showFoldersDialog ();
    auto* window = dynamic_cast<juce::DialogWindow*> (modalNamed ("FOLDERS"));
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<FoldersPanel*> (window->getContentComponent ());
    ASSERT_NE (panel, nullptr);
    // The panel is 740 by 386, its rows are ordered VST3, CLAP, STUDIO, APPS, and its button
    // positions are fixed.
    EXPECT_EQ (panel->getWidth (), 740);
    EXPECT_EQ (panel->getHeight (), 386);
    juce::StringArray labels;
    for (auto* row : panel->getRows ())
        labels.add (labelForKind (row->kind));
    EXPECT_EQ (labels.joinIntoString (","), "VST3,CLAP,STUDIO,APPS");
    EXPECT_EQ (panel->getRows ()[0]->changeButton.getBounds (), juce::Rectangle<int> (520, 96, 96, 30));
    EXPECT_EQ (panel->getDoneButton ().getBounds (), juce::Rectangle<int> (610, 334, 110, 34));

    const auto chosen = home.child ("Audio/Plugins");
    chosen.createDirectory ();
    // folderChosen stores the chosen folder under folder.VST3 and writes it to the settings file.
    // The installer's VST3 target becomes the maker's subfolder beneath the chosen folder.
    panel->folderChosen (FolderKind::VST3, chosen);
    pump (100);
    writeShot ("folders-panel", *panel, home.child ("shots"));

    const auto saved = juce::File (settings->getFile ()).loadFileAsString ();
    EXPECT_TRUE (saved.contains ("folder.VST3")) << saved;
    EXPECT_EQ (settings->getValue ("folder.VST3"), chosen.getFullPathName ());
    EXPECT_EQ (m.getInstaller ()->folders.vst3, chosen.getChildFile ("Tessaly Music Group").getFullPathName ());

    // DEFAULT removes the key and returns the installer to the default VST3 folder.
    press (*panel, "DEFAULT");
    EXPECT_FALSE (settings->containsKey ("folder.VST3"));
    EXPECT_EQ (m.getInstaller ()->folders.vst3, vst3Folder ().getFullPathName ());

    // Clicking the notes toggle stores notesAfterUpdate as false, and the settings file is written
    // as well.
    panel->getNotesToggle ().triggerClick ();
    pump (100);
    EXPECT_FALSE (settings->getBoolValue ("notesAfterUpdate", true));
    EXPECT_TRUE (juce::File (settings->getFile ()).loadFileAsString ().contains ("notesAfterUpdate"));

    press (*panel, "DONE");
    EXPECT_TRUE (pumpUntil ([] { return modalNamed ("FOLDERS") == nullptr; }));
}

TEST_F (InstallFlow, FoldersMenuItemsWaitForIdleCards)
{
    server.control (json (R"({"faults": [{"path": "^/files/", "chunkSize": 1024, "chunkDelayMs": 50}]})"));
    auto& m = openLoaded ();
    const auto extra = home.child ("Moved VST3");
    extra.createDirectory ();
    settings->setValue ("extraVst3", extra.getFullPathName ());
    // The extra VST3 folder reaches the installer only after rescanInstalled.
    m.rescanInstalled ();
    EXPECT_EQ (m.getInstaller ()->folders.extraVst3, extra.getFullPathName ());

    card ("quill-meter")->mainButton.triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return card ("quill-meter")->isBusy (); }));
    m.onFoldersMenuResult (4); // "Forget extra VST3 folder" does nothing while a card is busy
    EXPECT_TRUE (settings->containsKey ("extraVst3"));
    m.onFoldersMenuResult (1); // "Install folders" works all the same
    EXPECT_NE (modalNamed ("FOLDERS"), nullptr);
    juce::ModalComponentManager::getInstance ()->cancelAllModalComponents ();

    // Pressing the busy card's button again stops the download. Once the card is idle, menu result
    // 4 clears the key, saves the settings and empties the installer's extra folder.
    card ("quill-meter")->mainButton.triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return settled ("quill-meter"); }, 20000));
    m.onFoldersMenuResult (4);
    EXPECT_FALSE (settings->containsKey ("extraVst3"));
    EXPECT_TRUE (juce::File (settings->getFile ()).loadFileAsString ().isNotEmpty ());
    EXPECT_EQ (m.getInstaller ()->folders.extraVst3, "");
}

TEST_F (InstallFlow, RequiredUpdateChooserOpensOnceAndCannotBeClosed)
{
    // Two bundles with registry entries exist before the window opens, so the first scan finds
    // both installs, and one of them has a required update.
    const auto prism = makeBundle (vst3Folder ().getChildFile ("Prism Synth.vst3"), "3.0.0");
    writeRegistry ("prism-synth", "3.0.0", { prism.getFullPathName () });
    const auto aurum = makeBundle (vst3Folder ().getChildFile ("Aurum Comp.vst3"), "1.2.0");
    writeRegistry ("aurum-comp", "1.2.0", { aurum.getFullPathName () });

    auto& m = openLoaded ();
    auto* window = dynamic_cast<UpdateDialogWindow*> (modalNamed ("TESSALY QUILLON / REQUIRED UPDATE"));
    // The chooser appears only after the catalogue arrives, so the window is polled for rather
    // than taken from the first lookup.
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            window = dynamic_cast<UpdateDialogWindow*> (modalNamed ("TESSALY QUILLON / REQUIRED UPDATE"));
            return window != nullptr;
        }));
    auto* panel = dynamic_cast<UpdateChooserPanel*> (window->getContentComponent ());
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getRows ().size (), 2);
    EXPECT_EQ (panel->getRows ()[0]->choice.productId, "aurum-comp"); // card-list order
    EXPECT_EQ (panel->getRows ()[1]->choice.productId, "prism-synth");
    // The required row is ticked and locked, with a tooltip naming what requires it, and the panel
    // has no CANCEL button.
    EXPECT_FALSE (panel->getRows ()[1]->toggle.isEnabled ());
    EXPECT_TRUE (panel->getRows ()[1]->toggle.getToggleState ());
    EXPECT_EQ (panel->getRows ()[1]->toggle.getTooltip (), "Required by Tessaly Quillon Vessary");
    EXPECT_FALSE (panel->getCancelButton ().isVisible ());
    EXPECT_EQ (panel->getConfirmButton ().getButtonText (), "UPDATE REQUIRED");
    EXPECT_EQ (panel->getHeight (), 324);
    writeShot ("update-chooser-required", *window, home.child ("shots"));

    // Neither the close button nor Escape may dismiss a required chooser, so the same window is
    // still modal afterwards.
    window->closeButtonPressed ();
    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump (200);
    ASSERT_EQ (modalNamed ("TESSALY QUILLON / REQUIRED UPDATE"), window);

    // Later fresh catalogues do not open it again by themselves.
    panel->getRows ()[0]->toggle.setToggleState (false, juce::dontSendNotification);
    // With the optional row unticked, only the required update is queued. Since the user is signed
    // out, it stops at the sign-in hint, and the other card's status stays empty.
    press (*panel, "UPDATE REQUIRED");
    ASSERT_TRUE (pumpUntil ([] { return modalNamed ("TESSALY QUILLON / REQUIRED UPDATE") == nullptr; }));
    EXPECT_EQ (card ("prism-synth")->getStatusText (), "Sign in, then press INSTALL again.");
    EXPECT_EQ (card ("aurum-comp")->getStatusText (), "");
    juce::ModalComponentManager::getInstance ()->cancelAllModalComponents ();
    // A fresh catalogue that still carries the required update must not reopen the chooser.
    m.refreshCatalogue ();
    ASSERT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));
    pump (300);
    EXPECT_EQ (modalsNamed ("TESSALY QUILLON / REQUIRED UPDATE"), 0);
}

TEST_F (InstallFlow, ChooserWithoutRequiredUpdatesClosesWithoutInstalling)
{
    juce::StringArray confirmed;
    int confirmations = 0;
    std::vector<UpdateChoice> choices;
    // Twelve optional choices overflow the panel, which is capped at 760 high and scrolls
    // vertically only.
    for (int i = 0; i < 12; ++i)
        choices.push_back ({ "p" + juce::String (i), "Product " + juce::String (i), "1.0", "1.1", false });
    auto* window = launchUpdateChooser (nullptr, choices,
        [&] (const juce::StringArray& ids)
        {
            confirmed = ids;
            ++confirmations;
        });
    auto* panel = dynamic_cast<UpdateChooserPanel*> (window->getContentComponent ());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (window->getName (), "TESSALY QUILLON / CHOOSE UPDATES");
    EXPECT_EQ (panel->getHeight (), 760);
    EXPECT_TRUE (panel->getViewport ().canScrollVertically ());
    EXPECT_FALSE (panel->getViewport ().canScrollHorizontally ());
    EXPECT_TRUE (panel->getCancelButton ().isVisible ());
    EXPECT_EQ (panel->getConfirmButton ().getButtonText (), "QUEUE UPDATES");
    EXPECT_EQ (panel->getRows ()[0]->toggle.getTooltip (), "Select Product 0 for update");
    writeShot ("update-chooser", *window, home.child ("shots"));

    // Closing an optional chooser is allowed and triggers no callback.
    window->closeButtonPressed ();
    ASSERT_TRUE (pumpUntil ([] { return modalNamed ("TESSALY QUILLON / CHOOSE UPDATES") == nullptr; }));
    EXPECT_EQ (confirmations, 0);

    window = launchUpdateChooser (nullptr, { choices[0], choices[1], choices[2] },
        [&] (const juce::StringArray& ids)
        {
            confirmed = ids;
            ++confirmations;
        });
    panel = dynamic_cast<UpdateChooserPanel*> (window->getContentComponent ());
    // Unticking the middle row leaves p0 and p2, which the callback receives once, in row order.
    panel->getRows ()[1]->toggle.setToggleState (false, juce::dontSendNotification);
    press (*panel, "QUEUE UPDATES");
    ASSERT_TRUE (pumpUntil ([] { return modalNamed ("TESSALY QUILLON / CHOOSE UPDATES") == nullptr; }));
    EXPECT_EQ (confirmations, 1);
    EXPECT_EQ (confirmed.joinIntoString (","), "p0,p2");
}

TEST_F (InstallFlow, BundleInALegacyFolderIsMovedAtStart)
{
    // A bundle registered in a legacy folder is moved to the current VST3 folder at startup. The
    // registry and the card then follow the new path.
    const auto legacy = makeBundle (home.child ("AppData/Local/Programs/Common/VST3/Quill Meter.vst3"), "1.0.1");
    writeRegistry ("quill-meter", "1.0.1", { legacy.getFullPathName () });

    // The CLAP folder is taken by a file, so that product's move fails.
    const auto clap = home.child ("AppData/Local/Programs/Common/CLAP/Aurum Comp.clap");
    clap.create ();
    clap.replaceWithText ("clap");
    writeRegistry ("aurum-comp", "1.4.0", { clap.getFullPathName () });
    clapFolder ().getParentDirectory ().createDirectory ();
    // A plain file sits where the CLAP folder should be, so that product's move fails and its item
    // stays where it was.
    clapFolder ().replaceWithText ("in the way");

    openLoaded ();
    const auto moved = vst3Folder ().getChildFile ("Quill Meter.vst3");
    // The blocked product's status becoming non-empty marks the end of the startup relocation.
    ASSERT_TRUE (pumpUntil ([&] { return card ("aurum-comp")->getStatusText ().isNotEmpty (); }, 30000));
    EXPECT_TRUE (moved.isDirectory ());
    EXPECT_FALSE (legacy.exists ());
    EXPECT_EQ (
        registry ().getProperty ("quill-meter", {}).getProperty ("paths", {})[0].toString (), moved.getFullPathName ());
    EXPECT_TRUE (card ("quill-meter")->installed.paths.contains (moved.getFullPathName ()));
    EXPECT_EQ (card ("quill-meter")->getStatusText (), "");

    // The message names the folder the failed item belongs to.
    EXPECT_EQ (card ("aurum-comp")->getStatusText (), relocationFailedMessage (clapFolder ().getFullPathName ()));
    EXPECT_TRUE (clap.existsAsFile ());
}
