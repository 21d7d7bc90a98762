/*
 * Drives the real library window, through the LibraryWindow fixture and against the local test
 * server, to check the account button, the sign-in overlay and the account store window. It also
 * covers failed or late account answers, preview mode, session restore, how web products, programs
 * and project files are started, the product menu, diagnostics and the open-folder button. Faults
 * are sent to server.control as JSON before the step that should meet them, and checks wait on the
 * message loop with pumpUntil or pump. Helpers count account dialogs through the modal component
 * manager and write shell scripts that append their argument count and an argument to a record
 * file, so what the program launched can be read back. LibraryActions adds card lookup and dialog
 * screenshots, and its destructor clears menus and modal windows before the fixture destroys the
 * main component.
 */
#include "tests/ui/MainComponentFixture.h"
#include "ui/AccountStorePanel.h"
#include "ui/NotesPanel.h"
#include "ui/ProductActions.h"

#include <unistd.h>

using namespace t0rv4;
using namespace t0rv4::test;

// The product actions and the account side of the library window, for real under the
// test display against the local web server.
namespace
{
// The pair signIn sends. Every signed-in test relies on the local server accepting it, and the
// diagnostics test checks that the address never reaches the clipboard.
const juce::String demoEmail ("demo@tessaly.test");
const juce::String demoPassword ("quillon-demo");

// The demo account's history: 1200 bought, 360 spent.
const juce::String demoBalanceCaption ("TOKENS 840");

// Counts modal DialogWindows whose content is an AccountStorePanel, skipping alerts and other
// dialogs. It sees windows that getAccountWindow does not track, such as the preview sample. It
// also shows that a second request reuses the open window instead of adding one.
int openAccountWindows ()
{
    int n = 0;
    auto* manager = juce::ModalComponentManager::getInstance ();
    for (int i = 0; i < manager->getNumModalComponents (); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (manager->getModalComponent (i)))
            n += dynamic_cast<AccountStorePanel*> (dialog->getContentComponent ()) != nullptr ? 1 : 0;
    return n;
}

// An executable shell script whose content is the given body.
juce::File writeScript (const juce::File& file, const juce::String& body)
{
    // Written without Unicode header bytes and with plain newlines, so the file starts with the #!
    // line; a byte order mark in front of it would hide the interpreter line.
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    // The launcher and xdg-open run the file directly, which needs the execute bit.
    file.setExecutePermission (true);
    return file;
}

juce::StringArray recordedLines (const juce::File& record)
{
    // A missing record loads as an empty string. Trimming and removing empty strings turn that
    // into an empty array, so counts start at 0 before the script has run, and a trailing newline
    // adds no blank entry.
    auto lines = juce::StringArray::fromLines (record.loadFileAsString ().trim ());
    lines.removeEmptyStrings ();
    return lines;
}

// The system's xdg-open hands a web address to $BROWSER when no desktop claims it:
// a stand-in browser that records its argument count and first argument.
struct RecordingOpener
{
    // Declared first because members are built in declaration order, and the record and script
    // paths below are taken from this folder.
    TempFolder folder;
    juce::File record { folder.child ("opened.txt") };
    // Read during member initialisation, before the constructor body overwrites them. Index 0 is
    // BROWSER and index 1 is XDG_CURRENT_DESKTOP, the order the destructor restores them in; an
    // unset variable reads back as empty.
    juce::String saved[2] { juce::SystemStats::getEnvironmentVariable ("BROWSER", {}),
        juce::SystemStats::getEnvironmentVariable ("XDG_CURRENT_DESKTOP", {}) };

    RecordingOpener ()
    {
        // Each call appends one line of the form count|first argument, so one address from
        // xdg-open gives "1|<address>", the form the tests compare against. The desktop variable
        // is cleared so the address reaches this script.
        const auto browser = writeScript (
            folder.child ("browser"), "printf '%s|%s\\n' \"$#\" \"$1\" >> '" + record.getFullPathName () + "'");
        ::setenv ("BROWSER", browser.getFullPathName ().toRawUTF8 (), 1);
        ::unsetenv ("XDG_CURRENT_DESKTOP");
    }

    // Runs before the members are destroyed, so the variables are back to their saved values while
    // the temp folder still exists.
    ~RecordingOpener ()
    {
        test::setEnvironmentVariable ("BROWSER", saved[0]);
        test::setEnvironmentVariable ("XDG_CURRENT_DESKTOP", saved[1]);
    }

    // Reread on every call so that pumpUntil sees lines as the script appends them.
    juce::StringArray opened () const { return recordedLines (record); }
};

struct LibraryActions : LibraryWindow
{
    ~LibraryActions () override
    {
        // Order matters: menus and modal dialogs a test left open are dismissed, and the loop is
        // pumped, so they are gone before the base destructor resets the main component they were
        // opened from.
        juce::PopupMenu::dismissAllActiveMenus ();
        juce::ModalComponentManager::getInstance ()->cancelAllModalComponents ();
        pump (100);
    }

    MainComponent& openLoaded (test::LocalServer& server, juce::StringArray extra = {})
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that
        // returns a value. A load that does not end within 20 s fails the test, but the component
        // is still returned.
        auto& m = open (options (extra), server.apiBase ());
        EXPECT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));
        return m;
    }

    void signIn (MainComponent& m, bool remember = false)
    {
        // Passing remember = true keeps the session in the data folder for a later start. The
        // ASSERT returns only from this helper, so the caller goes on even after a failed sign-in,
        // though the test is marked failed.
        m.getAuthService ()->signIn (demoEmail, demoPassword, remember);
        ASSERT_TRUE (pumpUntil ([&] { return m.getAuthService ()->isSignedIn (); }, 20000));
    }

    // Linear search by product id; it returns null when no card has that id, which callers check
    // with ASSERT_NE.
    static PluginRow* card (MainComponent& m, const juce::String& id)
    {
        for (auto* c : m.getCards ())
            if (c->product.id == id)
                return c;
        return nullptr;
    }

    static PluginRow* projectCard (MainComponent& m)
    {
        for (auto* c : m.getCards ())
            if (isProjectFile (c->product))
                return c;
        return nullptr;
    }

    // The main window with a dialog drawn where it sits on the screen.
    juce::File shotWithDialog (const juce::String& name, juce::Component& dialog)
    {
        // The dialog is its own desktop window, so main's snapshot does not contain it; it is
        // drawn over at its offset from main. For example, a dialog at screen (300, 200) over a
        // main window at (0, 0) lands at (300, 200).
        auto image = main->createComponentSnapshot (main->getLocalBounds (), true, 1.0f);
        {
            // Scoped so the Graphics is finished before the image is encoded below.
            juce::Graphics g (image);
            const auto at = dialog.getScreenPosition () - main->getScreenPosition ();
            g.drawImageAt (dialog.createComponentSnapshot (dialog.getLocalBounds (), true, 1.0f), at.x, at.y);
        }
        const auto env = juce::SystemStats::getEnvironmentVariable ("TQ_MAIN_SHOTS", {});
        const auto folder = env.isNotEmpty () ? juce::File (env) : home.child ("shots");
        folder.createDirectory ();
        const auto file = folder.getChildFile (name + ".png");
        // Deleted first because a FileOutputStream opened on an existing file appends to it.
        file.deleteFile ();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk ());
        EXPECT_TRUE (juce::PNGImageFormat ().writeImageToStream (image, out));
        return file;
    }
};
} // namespace

TEST_F (LibraryActions, SignInOverlayThenAccountWindowOnAGoodAnswer)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    EXPECT_EQ (m.getAccountButton ().getButtonText (), "SIGN IN");

    // Signed out, ACCOUNT shows the sign-in view over the whole window and asks nothing.
    m.getAccountButton ().triggerClick ();
    ASSERT_TRUE (pumpUntil ([&] { return m.getLoginOverlay () != nullptr && m.getLoginOverlay ()->isVisible (); }));
    EXPECT_EQ (m.getLoginOverlay ()->getBounds (), m.getLocalBounds ());
    // Showing the overlay sends no account request, so the count stays at 0.
    EXPECT_EQ (requestsEndingWith (server, "/account"), 0);

    // A sign-in closes the view, fetches the balance and opens no window by itself.
    signIn (m);
    // The caption reaching the balance shows that the account fetch made after sign-in was
    // answered.
    ASSERT_TRUE (pumpUntil ([&] { return m.getTokenStoreButton ().getButtonText () == demoBalanceCaption; }, 20000));
    EXPECT_TRUE (pumpUntil ([&] { return !m.getLoginOverlay ()->isVisible (); })); // after its short notice
    EXPECT_EQ (m.getAccountButton ().getButtonText (), "ACCOUNT");
    EXPECT_EQ (m.getAccountButton ().getProperties ()["kind"].toString (), "solid");
    // Both the tracked pointer and the modal count are checked, so neither a tracked nor an
    // untracked window opened.
    EXPECT_EQ (m.getAccountWindow (), nullptr);
    EXPECT_EQ (openAccountWindows (), 0);

    // Asked for: ACCOUNT waits for the answer, then the window opens with its data.
    m.showAccountWindow ();
    // Checked before any pump, so the answer cannot have arrived yet and the button must still be
    // disabled while the request is pending.
    EXPECT_FALSE (m.getAccountButton ().isEnabled ());
    ASSERT_TRUE (pumpUntil ([&] { return m.getAccountWindow () != nullptr; }, 20000));
    EXPECT_TRUE (m.getAccountButton ().isEnabled ());
    EXPECT_FALSE (m.isAccountRequestPending ());
    auto* panel = dynamic_cast<AccountStorePanel*> (m.getAccountWindow ());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPackCount (), 5);
    auto* dialog = dynamic_cast<juce::DialogWindow*> (panel->getTopLevelComponent ());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getName ().startsWith ("TESSALY QUILLON / ")) << dialog->getName ();
    EXPECT_TRUE (dialog->isCurrentlyModal ());

    // A later answer updates the open window and the caption; asking again opens no second window.
    server.control (json (R"({"sandbox":true})"));
    m.showAccountWindow ();
    ASSERT_TRUE (
        pumpUntil ([&] { return m.getTokenStoreButton ().getButtonText () == "TEST " + demoBalanceCaption; }, 20000));
    EXPECT_EQ (m.getAccountWindow (), panel);
    EXPECT_EQ (openAccountWindows (), 1);

    // The pump lets the dialog paint. Pixel (4, 4) inside the dialog, alpha ignored, must be the
    // background colour, and the offset is measured from m, the same component shotWithDialog
    // measures from.
    pump (200);
    const auto image = juce::ImageFileFormat::loadFrom (shotWithDialog ("account-window", *dialog));
    ASSERT_TRUE (image.isValid ());
    const auto at = dialog->getScreenPosition () - m.getScreenPosition ();
    EXPECT_EQ (image.getPixelAt (at.x + 4, at.y + 4).withAlpha ((juce::uint8)255), palette::background);

    // Signed out with the window open: the panel forgets the account, the captions go back.
    server.control (json (R"({"faults":[{"path":"/auth/refresh$","status":403}]})"));
    m.getAuthService ()->refreshSession ({});
    ASSERT_TRUE (pumpUntil ([&] { return !m.getAuthService ()->isSignedIn (); }, 20000));
    EXPECT_EQ (panel->getPackCount (), 0);
    EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), "TOKEN STORE");
    EXPECT_EQ (m.getAccountButton ().getButtonText (), "SIGN IN");
    // Signing out leaves the window open and still tracked, only emptied.
    EXPECT_EQ (m.getAccountWindow (), panel);

    // Closing the window forgets it.
    dialog->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([&] { return m.getAccountWindow () == nullptr; }));
}

TEST_F (LibraryActions, FailedAccountAnswersWarnOnlyWhenAsked)
{
    test::LocalServer server;
    // Every account request fails with a 404 and the given message.
    server.control (
        json (R"({"faults":[{"path":"/account$","status":404,"message":"The account service is resting."}]})"));
    auto& m = openLoaded (server);
    signIn (m);

    // The refresh after sign-in was not asked for: the caption only.
    ASSERT_TRUE (pumpUntil ([&] { return m.getTokenStoreButton ().getButtonText () == "SYNC FAILED"; }, 20000));
    // The pause gives a warning time to appear before checking that none did.
    pump (300);
    EXPECT_EQ (modalNamed ("ACCOUNT UNAVAILABLE"), nullptr);

    // Asked for: the warning, no window, ACCOUNT usable again.
    m.showAccountWindow ();
    // The asked-for request meets the same 404, and this time it shows an alert; the caption keeps
    // its failure text.
    ASSERT_TRUE (pumpUntil ([] { return modalNamed ("ACCOUNT UNAVAILABLE") != nullptr; }, 20000));
    EXPECT_NE (dynamic_cast<juce::AlertWindow*> (modalNamed ("ACCOUNT UNAVAILABLE")), nullptr);
    EXPECT_EQ (m.getAccountWindow (), nullptr);
    EXPECT_TRUE (m.getAccountButton ().isEnabled ());
    EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), "SYNC FAILED");
}

TEST_F (LibraryActions, AnOlderAccountAnswerIsDropped)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    signIn (m);
    ASSERT_TRUE (pumpUntil ([&] { return m.getTokenStoreButton ().getButtonText () == demoBalanceCaption; }, 20000));
    // A baseline taken after the sign-in fetch, so that only the two requests below are counted.
    const int before = requestsEndingWith (server, "/account");

    // The asked-for request fails late; a refresh made meanwhile is the one that counts.
    server.control (json (R"({"faults":[{"path":"/account$","status":404,"delayMs":1000,"times":1}]})"));
    m.fetchAccount (true);
    m.fetchAccount (false);
    // The test expects one window, no warning and an unchanged caption: the later answer is
    // applied and the late failure is dropped. The count of before + 2 shows that each call sent
    // its own request.
    ASSERT_TRUE (pumpUntil ([&] { return m.getAccountWindow () != nullptr; }, 20000));
    EXPECT_EQ (requestsEndingWith (server, "/account"), before + 2);
    EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), demoBalanceCaption);
    EXPECT_EQ (modalNamed ("ACCOUNT UNAVAILABLE"), nullptr);
    EXPECT_EQ (openAccountWindows (), 1);
}

TEST_F (LibraryActions, PreviewOpensTheSampleAccountWithoutAsking)
{
    test::LocalServer server;
    auto& m = openLoaded (server, { "--preview" });
    // In preview the token store button opens the sample account: one untracked AccountStorePanel
    // dialog, with no sign-in and no account request.
    m.getTokenStoreButton ().triggerClick ();
    ASSERT_TRUE (pumpUntil ([] { return openAccountWindows () == 1; }));
    EXPECT_EQ (m.getAccountWindow (), nullptr); // no answer ever updates the sample
    EXPECT_EQ (m.getLoginOverlay (), nullptr);
    EXPECT_EQ (requestsEndingWith (server, "/account"), 0);
    EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), "TOKENS  220");
}

TEST_F (LibraryActions, ARestoreEndingWithoutASessionShowsWhatTheServiceHolds)
{
    // Each case lets a first start remember a session, then starts again with one fault, so only
    // the session restore meets it; signedIn is the state the restore must end in.
    const struct
    {
        const char* name;
        const char* fault;
        bool signedIn;
    } cases[] = {
        // The token refresh works, the session check does not: tokens are still sent.
        { "session check fails", R"({"faults":[{"path":"/auth/session$","status":404,"times":1}]})", true },
        { "refresh fails", R"({"faults":[{"path":"/auth/refresh$","status":403,"times":1}]})", false },
    };

    test::LocalServer server;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Faults are cleared so the remembering sign-in works, since both cases share the server.
        server.control (json (R"({"faults":[]})"));
        signIn (openLoaded (server), true); // leaves a remembered session in the data folder
        close ();

        server.control (json (c.fault));
        auto& m = open (options (), server.apiBase ());
        // Waits for both the restore and the catalogue; the pause lets late caption and button
        // updates land.
        ASSERT_TRUE (pumpUntil ([&] { return !m.isSessionRestorePending () && loaded (); }, 20000));
        pump (300);
        EXPECT_EQ (m.getAuthService ()->isSignedIn (), c.signedIn);
        EXPECT_EQ (m.getAccountButton ().getButtonText (), c.signedIn ? "ACCOUNT" : "SIGN IN");
        EXPECT_EQ (m.getAccountButton ().getProperties ()["kind"].toString (), c.signedIn ? "solid" : "ghost");

        // ACCOUNT does what the caption says.
        m.showAccountWindow ();
        // While tokens still work, the account window opens and shows the balance; when the
        // refresh is refused, the overlay shows and the caption stays TOKEN STORE.
        if (c.signedIn)
        {
            EXPECT_TRUE (pumpUntil ([&] { return m.getAccountWindow () != nullptr; }, 20000));
            EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), demoBalanceCaption);
        }
        else
        {
            EXPECT_TRUE (m.getLoginOverlay () != nullptr && m.getLoginOverlay ()->isVisible ());
            EXPECT_EQ (m.getTokenStoreButton ().getButtonText (), "TOKEN STORE");
        }
        // Closes the window or overlay so that the next case starts with no modal component.
        juce::ModalComponentManager::getInstance ()->cancelAllModalComponents ();
        pump (100);
    }
}

TEST_F (LibraryActions, WebProductsOpenOnlyWebAddresses)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    auto* web = card (m, "cloud-mixer");
    ASSERT_NE (web, nullptr);
    const auto catalogueOpen = web->product.openUrl;
    // The catalogue's own address points at the local server, so the first case opens a real web
    // address.
    ASSERT_TRUE (catalogueOpen.startsWith ("http://127.0.0.1:")) << catalogueOpen;

    // An openUrl is used when set, even over a web page, and an empty one falls back to page. A
    // non-web openUrl opens nothing even when page is a web address. Local paths, a share path, a
    // bare program name, a script address and an address with a space also open nothing.
    const struct
    {
        juce::String openUrl, page, opened; // opened: empty when nothing may open
    } cases[] = {
        { catalogueOpen, "https://example.test/page", catalogueOpen },
        { {}, "https://example.test/details.php?pro_id=cloud-mixer",
            "https://example.test/details.php?pro_id=cloud-mixer" },
        { "file:///bin/sh", "https://example.test/page", {} },
        { "/usr/bin/xterm", {}, {} },
        { "\\\\fileserver\\share\\setup.exe", {}, {} },
        { "calc.exe", {}, {} },
        { {}, "javascript:alert(1)", {} },
        { "https://example.test/a b", {}, {} },
    };

    // One opener serves every case. Its record keeps growing, so each case compares against the
    // count taken just before it.
    RecordingOpener opener;
    bool first = true;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.openUrl + " / " + c.page);
        web->product.openUrl = c.openUrl;
        web->product.page = c.page;
        const auto before = opener.opened ().size ();
        // std::exchange returns the old value and stores false, so only the first case presses
        // OPEN and the others call startProduct, which covers both paths.
        if (std::exchange (first, false))
            web->mainButton.triggerClick (); // OPEN
        else
            m.startProduct ("cloud-mixer");

        if (c.opened.isNotEmpty ())
        {
            ASSERT_TRUE (pumpUntil ([&] { return opener.opened ().size () == before + 1; }));
            // "1|" + address means exactly one argument, passed unchanged.
            EXPECT_EQ (opener.opened ()[before], "1|" + c.opened);
        }
        else
        {
            // Nothing should open; the pause gives a launch time to record before the count is
            // checked.
            pump (300);
            EXPECT_EQ (opener.opened ().size (), before);
        }
        // Neither an opened nor a refused address leaves status text on the card.
        EXPECT_TRUE (web->getStatusText ().isEmpty ());
    }
}

TEST_F (LibraryActions, StartingProgramsAndProjectFiles)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    TempFolder files;
    const auto record = files.child ("started.txt");
    // A name a shell would split and run; started with an argument list it is just a name.
    const auto program = writeScript (files.child ("Aurum Comp; touch pwned"),
        "printf '%s|%s\\n' \"$#\" \"$0\" >> '" + record.getFullPathName () + "'");

    auto* plugin = card (m, "aurum-comp");
    auto* project = projectCard (m);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (project, nullptr);

    // Only the first case names an existing absolute program. A missing file and a relative path
    // are refused with the same text, and a missing project file gets the project message.
    const struct
    {
        PluginRow* card;
        juce::String launch;
        juce::String status;
    } cases[] = {
        { plugin, program.getFullPathName (), {} },
        { plugin, files.child ("gone.exe").getFullPathName (), "Could not start Aurum Comp." },
        { plugin, "relative/tool", "Could not start Aurum Comp." },
        { project, files.child ("missing.zdp").getFullPathName (), productActionText::projectStartFailed },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.launch);
        // Cleared first so that a previous case's failure text cannot pass for this case.
        c.card->setStatusText ({});
        c.card->setInstalledState ({ "1.0.0", { c.launch }, c.launch });
        m.startProduct (c.card->product.id);
        // The status is set during the call, since there is no pump before the check.
        EXPECT_EQ (c.card->getStatusText (), c.status);
    }

    // Exactly one line means only the first case ran anything.
    ASSERT_TRUE (pumpUntil ([&] { return recordedLines (record).size () == 1; }));
    EXPECT_EQ (recordedLines (record)[0], "0|" + program.getFullPathName ());
    // The whole name was used as one path; had it been split at the semicolon, a file named pwned
    // would appear in the working directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory ().getChildFile ("pwned").exists ());
}

TEST_F (LibraryActions, ARequiredUpdateIsInstalledInsteadOfStarted)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    TempFolder files;
    const auto record = files.child ("started.txt");
    const auto program = writeScript (files.child ("prism"), "echo started >> '" + record.getFullPathName () + "'");

    auto* prism = card (m, "prism-synth");
    ASSERT_NE (prism, nullptr);
    prism->setInstalledState ({ "2.0.0", { program.getFullPathName () }, program.getFullPathName () });
    // Installed at 2.0.0 with the script as its launch target. The ASSERT confirms that this state
    // counts as requiring an update before the rest depends on it.
    ASSERT_TRUE (prism->isUpdateRequired ());

    // Through the menu's "Open / start": the install path asks a signed-out user to sign in.
    m.onProductMenuResult ("prism-synth", false, openStartItem);
    ASSERT_NE (m.getLoginOverlay (), nullptr);
    EXPECT_TRUE (m.getLoginOverlay ()->isVisible ());
    EXPECT_EQ (prism->getStatusText (), "Sign in, then press INSTALL again.");
    // The pause gives a start time to write the record, so its absence shows the program never
    // ran.
    pump (300);
    EXPECT_FALSE (record.exists ());
}

TEST_F (LibraryActions, ProductMenuResultsRestoreAndReleaseNotes)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    auto* aurum = card (m, "aurum-comp");
    ASSERT_NE (aurum, nullptr);

    // The menu opens on the "..." button; dismissing it does nothing.
    m.showProductMenu (*aurum);
    // The menu counts as a modal component while it is open, and dismissing it must leave no
    // overlay.
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () > 0; }));
    juce::PopupMenu::dismissAllActiveMenus ();
    ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; }));
    EXPECT_EQ (m.getLoginOverlay (), nullptr);
    // Result 0 and id 4 both leave no modal window open.
    m.onProductMenuResult ("aurum-comp", false, 0);
    m.onProductMenuResult ("aurum-comp", false, 4);
    EXPECT_EQ (juce::ModalComponentManager::getInstance ()->getNumModalComponents (), 0);

    // Restore: "Cancel" does nothing, "Continue" takes the normal install path.
    const struct
    {
        const char* button;
        bool installs;
    } answers[] = { { "Cancel", false }, { "Continue", true } };
    // Cancel runs first, so its check for no overlay is made before Continue creates one.
    for (auto& answer : answers)
    {
        SCOPED_TRACE (answer.button);
        m.onProductMenuResult ("aurum-comp", false, restoreItem);
        ASSERT_TRUE (pumpUntil ([] { return modalNamed ("Restore product files?") != nullptr; }));
        auto* alert = dynamic_cast<juce::AlertWindow*> (modalNamed ("Restore product files?"));
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getNumButtons (), 2);
        alert->triggerButtonClick (answer.button);
        ASSERT_TRUE (pumpUntil ([] { return modalNamed ("Restore product files?") == nullptr; }));
        pump (100);
        // Continue reaches the install path, which shows the overlay and the sign-in text to a
        // signed-out user.
        EXPECT_EQ (m.getLoginOverlay () != nullptr, answer.installs);
        EXPECT_EQ (aurum->getStatusText (), answer.installs ? "Sign in, then press INSTALL again." : "");
    }

    // Release notes of the product; an id no card has opens nothing.
    m.showReleaseNotes ("no-such-product");
    EXPECT_EQ (modalNamed (releaseNotesTitle), nullptr);
    m.onProductMenuResult ("velvet-verb", false, releaseNotesItem);
    // Checked with no pump, so the notes dialog is modal as soon as the call returns, with a
    // NotesPanel as its content.
    auto* notes = dynamic_cast<juce::DialogWindow*> (modalNamed (releaseNotesTitle));
    ASSERT_NE (notes, nullptr);
    ASSERT_NE (dynamic_cast<NotesPanel*> (notes->getContentComponent ()), nullptr);
    pump (200);
    const auto image = juce::ImageFileFormat::loadFrom (shotWithDialog ("release-notes", *notes));
    ASSERT_TRUE (image.isValid ());
}

TEST_F (LibraryActions, DiagnosticsGoToTheClipboardWithoutSecrets)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    signIn (m);
    ASSERT_TRUE (pumpUntil ([&] { return m.getTokenStoreButton ().getButtonText () == demoBalanceCaption; }, 20000));

    // The bearer token the program sent, as the server saw it.
    juce::String token;
    // Each logged request carries its headers as name/value pairs. The value of the last
    // Authorization header, without its Bearer prefix, is the token.
    const auto log = server.requests ().getProperty ("data", {}).getProperty ("requests", {});
    for (auto& entry : *log.getArray ())
        for (auto& header : *entry.getProperty ("headers", {}).getArray ())
            if (header[0].toString ().equalsIgnoreCase ("Authorization"))
                token = header[1].toString ().fromFirstOccurrenceOf ("Bearer ", false, false);
    // A non-empty token shows the program sent one, which gives the absence checks below their
    // meaning.
    ASSERT_TRUE (token.isNotEmpty ());

    auto* aurum = card (m, "aurum-comp");
    ASSERT_NE (aurum, nullptr);
    // Installed with an empty version, two files and an empty last slot.
    aurum->setInstalledState ({ {}, { "/plugins/Aurum Comp.vst3", "/plugins/Aurum Comp.clap" }, {} });
    // Known text is put on the clipboard first, so stale content cannot pass.
    juce::SystemClipboard::copyTextToClipboard ("before");
    m.onProductMenuResult ("aurum-comp", false, diagnosticsItem);

    // The copy happens during the call, because the clipboard is read with no pump.
    const auto text = juce::SystemClipboard::getTextFromClipboard ();
    const auto lines = juce::StringArray::fromTokens (text, "\n", {});
    // The text is split only at newlines into six lines: name and version, system, product id,
    // latest version, the empty installed version, and the number of files rather than their
    // paths.
    ASSERT_EQ (lines.size (), 6) << text;
    EXPECT_EQ (lines[0], "Tessaly Quillon 1.0.2");
    EXPECT_EQ (lines[1], "System: " + juce::SystemStats::getOperatingSystemName ());
    EXPECT_EQ (lines[2], "Product: aurum-comp");
    EXPECT_EQ (lines[3], "Latest: " + aurum->product.latestVersion);
    EXPECT_EQ (lines[4], "Installed: ");
    EXPECT_EQ (lines[5], "Files: 2");
    EXPECT_FALSE (text.endsWithChar ('\n'));
    EXPECT_FALSE (text.contains (token));
    EXPECT_FALSE (text.contains (demoEmail));
}

TEST_F (LibraryActions, OpenFolderOpensOnlyAFolder)
{
    test::LocalServer server;
    auto& m = openLoaded (server);
    // The installer's VST3 folder is replaced by a plain file of the same name.
    const juce::File vst3 (m.getInstaller ()->folders.vst3);
    vst3.deleteRecursively ();
    vst3.getParentDirectory ().createDirectory ();
    ASSERT_TRUE (vst3.replaceWithText ("a file where the folder belongs"));

    RecordingOpener opener;
    m.getOpenFolderButton ().triggerClick ();
    // With a file in the folder's place nothing is opened; the pause gives an open time to record.
    pump (500);
    EXPECT_TRUE (opener.opened ().isEmpty ());

    ASSERT_TRUE (vst3.deleteFile ());
    m.getOpenFolderButton ().triggerClick (); // makes the folder, then opens it
    // Once the file is gone, the button makes the folder and opens it, passing one argument, the
    // folder's full path.
    ASSERT_TRUE (pumpUntil ([&] { return opener.opened ().size () == 1; }));
    EXPECT_EQ (opener.opened ()[0], "1|" + vst3.getFullPathName ());
}
