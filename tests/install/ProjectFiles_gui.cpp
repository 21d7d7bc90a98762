/*
 * GUI tests that drive the library window against a local server. Adding a project copies it into
 * both local folders and uploads it when signed in, syncing from web storage downloads what is
 * missing, and the local index feeds the cards. Helpers find an open alert by title and close it,
 * read the open popup menu through accessibility handlers, and find the last server request to a
 * path. The fixture adds folder paths, a sign-in step, and a sync call that checks the folders
 * button is disabled while it runs. Server faults are set through its control call before the
 * action they should affect.
 */
#include "install/ProjectFiles.h"
#include "install/ProjectIndex.h"
#include "platform/Digest.h"
#include "tests/ui/MainComponentFixture.h"

#include <map>

// Project files through the library window against the local server: adding with
// the upload, the sync from the web storage, and the index behind the cards.
using namespace t0rv4;
using namespace t0rv4::test;

namespace
{
// The id and local name of the project the server holds from the start, in the form
// storageLocalName builds.
const juce::String seedId ("0123456789abcdef");
const juce::String seedName ("Late Night Sketch [0123456789abcdef].zdp");

// The message of the open alert with this title; empty when there is none.
juce::String alertMessage (const juce::String& title)
{
    // Walks every modal component, since more than one can be open.
    auto* manager = juce::ModalComponentManager::getInstance ();
    for (int i = 0; i < manager->getNumModalComponents (); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i));
            alert != nullptr && alert->getName () == title)
            return alert->getDescription ().fromFirstOccurrenceOf (title + ". ", false, false);
    return {};
}

juce::String waitForAlert (const juce::String& title)
{
    // Waits up to 20 s for a non-empty message, then closes all modals so the next alert can be
    // told apart; the short pump lets the close finish.
    pumpUntil ([&] { return alertMessage (title).isNotEmpty (); }, 20000);
    const auto message = alertMessage (title);
    juce::ModalComponentManager::getInstance ()->cancelAllModalComponents ();
    pump (50);
    return message;
}

juce::File writeProject (const juce::File& file, const juce::String& body)
{
    file.getParentDirectory ().createDirectory ();
    juce::MemoryOutputStream bytes;
    // Writes the 18 header bytes the project check reads; even the shortest body used here brings
    // the file to the 22-byte minimum.
    bytes.write ("FLhd\x06\x00\x00\x00"
                 "abcdef"
                 "FLdt",
        18);
    bytes << body;
    file.replaceWithData (bytes.getData (), bytes.getDataSize ());
    return file;
}

// Whether the file's bytes hold the text (project files hold zero bytes).
bool holds (const juce::File& file, const juce::String& text)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Searched as raw bytes, because the zero bytes in the header would cut short a text read of
    // the file.
    const std::string_view all (static_cast<const char*> (bytes.getData ()), bytes.getSize ());
    return all.find (text.toStdString ()) != std::string_view::npos;
}

// The items of the open popup menu, by text, and whether each can be chosen.
void collectMenuItems (juce::Component& component, std::map<juce::String, bool>& items)
{
    // A disabled item is left out of the accessibility tree, but keeps its title.
    if (auto* handler = component.getAccessibilityHandler (); handler != nullptr
        && component.getParentComponent () != nullptr && handler->getTitle ().isNotEmpty ()
        && (handler->getRole () == juce::AccessibilityRole::menuItem
            || handler->getRole () == juce::AccessibilityRole::ignored))
        items[handler->getTitle ()] = handler->getRole () == juce::AccessibilityRole::menuItem
            && handler->getActions ().contains (juce::AccessibilityActionType::press);
    // Recurses into every child, since menu items sit deep inside the menu window.
    for (auto* child : component.getChildren ())
        collectMenuItems (*child, items);
}

std::map<juce::String, bool> openMenuItems ()
{
    std::map<juce::String, bool> items;
    auto& desktop = juce::Desktop::getInstance ();
    // Popup menus are top-level desktop windows, so every desktop component is searched.
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        collectMenuItems (*desktop.getComponent (i), items);
    return items;
}

juce::var lastRequestTo (const LocalServer& server, const juce::String& pathEnd)
{
    juce::var found;
    // The request log sits under data.requests. Later matches overwrite earlier ones so the last
    // wins, and no match returns a void var.
    const auto log = server.requests ().getProperty ("data", {}).getProperty ("requests", {});
    for (auto& entry : *log.getArray ())
        if (entry.getProperty ("path", {}).toString ().endsWith (pathEnd))
            found = entry;
    return found;
}

struct ProjectFiles : LibraryWindow
{
    // Closes any alert still open so it does not outlive the test.
    ~ProjectFiles () override { juce::ModalComponentManager::getInstance ()->cancelAllModalComponents (); }

    juce::File projects () const { return home.child ("Documents/Tessaly Studio/Projects"); }
    juce::File storage () const { return home.child ("Documents/Tessaly Studio/Storage"); }
    // Reads the index the app writes in its data folder.
    juce::Array<juce::var> index () const { return readProjectIndex (projectIndexFile (dataFolder ())); }

    // Opens the window, waits for loading and then for sign-in, each for up to 20 s.
    MainComponent& openSignedIn (LocalServer& server)
    {
        auto& m = open (options (), server.apiBase ());
        EXPECT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));
        m.getAuthService ()->signIn ("demo@tessaly.test", "quillon-demo", false);
        EXPECT_TRUE (pumpUntil ([&] { return m.getAuthService ()->isSignedIn (); }, 20000));
        return m;
    }

    bool hasLocalProduct (MainComponent& m, const juce::String& fileName)
    {
        // Local project cards carry the local-project- prefix; the Windows download's file name
        // identifies which file a card stands for.
        for (auto* card : m.getCards ())
            if (card->product.id.startsWith ("local-project-")
                && card->product.downloadFor ("windows").fileName == fileName)
                return true;
        return false;
    }

    // The button must be disabled as the sync starts and enabled again once the storage alert
    // shows; returns the alert text.
    juce::String sync (MainComponent& m)
    {
        m.requestStorageSync ();
        EXPECT_FALSE (m.getFoldersButton ().isEnabled ());
        const auto message = waitForAlert ("PROJECT STORAGE");
        EXPECT_TRUE (m.getFoldersButton ().isEnabled ());
        return message;
    }
};
} // namespace

TEST_F (ProjectFiles, AnAddedProjectGoesToBothFoldersUnderAFreeNameAndIsUploaded)
{
    LocalServer server;
    auto& m = openSignedIn (server);
    const auto chosen = writeProject (home.child ("chosen/Song.ZDP"), "the song");
    // The lower-cased name already exists in projects with other content, so the add must choose a
    // free name.
    writeProject (projects ().getChildFile ("Song.zdp"), "changed in the DAW");

    m.addProjectFile (chosen);
    // The button stays disabled until the add finishes.
    EXPECT_FALSE (m.getFoldersButton ().isEnabled ());
    EXPECT_EQ (waitForAlert ("PROJECT SAVED EVERYWHERE"),
        "Saved to Tessaly Studio Projects, Tessaly Studio Storage, and your private website account.");
    EXPECT_TRUE (m.getFoldersButton ().isEnabled ());

    // Song2 goes to both folders, Song.zdp is never made in storage, and the file changed in the
    // DAW is untouched.
    EXPECT_TRUE (projects ().getChildFile ("Song2.zdp").hasIdenticalContentTo (chosen));
    EXPECT_TRUE (storage ().getChildFile ("Song2.zdp").hasIdenticalContentTo (chosen));
    EXPECT_FALSE (storage ().getChildFile ("Song.zdp").exists ());
    EXPECT_TRUE (holds (projects ().getChildFile ("Song.zdp"), "changed in the DAW"));

    // The chosen file itself went up, under its own name.
    const auto upload = lastRequestTo (server, "/storage/projects/upload");
    ASSERT_TRUE (upload.isObject ());
    // The upload is a two-part form: a name field, then the project file under its original name
    // and size.
    EXPECT_EQ (upload["method"].toString (), "POST");
    const auto form = upload["form"];
    ASSERT_EQ (form.size (), 2);
    EXPECT_EQ (form[0]["name"].toString (), "name");
    EXPECT_EQ (form[1]["name"].toString (), "project");
    EXPECT_EQ (form[1]["filename"].toString (), "Song.ZDP");
    EXPECT_EQ ((juce::int64)form[1]["size"], chosen.getSize ());

    // Recorded once, and shown as a card.
    auto entries = index ();
    ASSERT_EQ (entries.size (), 1);
    // The index records the local name Song2.zdp and the chosen file's checksum.
    EXPECT_EQ (entries[0]["filename"].toString (), "Song2.zdp");
    EXPECT_EQ (entries[0]["sha256"].toString (), platform::sha256OfFile (chosen));
    EXPECT_TRUE (hasLocalProduct (m, "Song2.zdp"));
    m.setSection (LibrarySection::ProjectFiles);
    shot ("project-files-local");

    // The same content again: new copies and an upload, no second entry.
    m.addProjectFile (chosen);
    waitForAlert ("PROJECT SAVED EVERYWHERE");
    EXPECT_TRUE (projects ().getChildFile ("Song3.zdp").existsAsFile ());
    EXPECT_EQ (index ().size (), 1);
}

TEST_F (ProjectFiles, RefusedFilesAndASignedOutAdd)
{
    LocalServer server;
    // Opened without signing in.
    auto& m = open (options (), server.apiBase ());
    ASSERT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));

    auto tooShort = home.child ("chosen/short.zdp");
    tooShort.getParentDirectory ().createDirectory ();
    // 21 bytes, one short of the minimum, so the file is refused as not valid.
    tooShort.replaceWithData ("FLhd\x06\x00\x00\x00"
                              "abcdef"
                              "FLdt"
                              "xxx",
        21);
    m.addProjectFile (tooShort);
    EXPECT_EQ (waitForAlert ("PROJECT FILE"), "Choose a valid Tessaly Studio .zdp project no larger than 100 MB.");

    auto notProject = home.child ("chosen/text.zdp");
    // Long enough but without the header, so it is not a project; no folder is created for a
    // refused file.
    notProject.replaceWithText ("this is a text of more than twenty-two bytes");
    m.addProjectFile (notProject);
    EXPECT_EQ (waitForAlert ("PROJECT FILE"), "This file is not a Tessaly Studio project.");
    EXPECT_FALSE (projects ().exists ());

    // Signed out, an add still saves both local copies but makes no upload.
    m.addProjectFile (writeProject (home.child ("chosen/Mix.zdp"), "a mix"));
    EXPECT_EQ (waitForAlert ("PROJECT SAVED"), projectText::savedLocally);
    EXPECT_TRUE (storage ().getChildFile ("Mix.zdp").existsAsFile ());
    EXPECT_FALSE (lastRequestTo (server, "/storage/projects/upload").isObject ());
    EXPECT_TRUE (hasLocalProduct (m, "Mix.zdp"));
}

TEST_F (ProjectFiles, SyncDownloadsWhatIsMissingAndKeepsChangedFiles)
{
    LocalServer server;
    auto& m = openSignedIn (server);
    // A second file in the web storage, uploaded by an add; then both local folders are emptied.
    m.addProjectFile (writeProject (home.child ("chosen/Beat.zdp"), "beat"));
    waitForAlert ("PROJECT SAVED EVERYWHERE");
    projects ().deleteRecursively ();
    storage ().deleteRecursively ();
    // What an earlier run left half-downloaded is not trusted.
    const auto leftover = storageDownloadFile (storage ().getChildFile (seedName));
    writeProject (leftover, "not what the server holds");

    // The storage menu shows four items, and sync is enabled when signed in.
    m.showProjectStorageMenu ();
    ASSERT_TRUE (pumpUntil ([] { return openMenuItems ().size () == 4; }, 5000));
    EXPECT_TRUE (openMenuItems ()["SYNC FROM WEBSITE ACCOUNT"]);
    juce::PopupMenu::dismissAllActiveMenus ();
    pump (100);

    // Both server files are downloaded into both folders, so the count is 2.
    EXPECT_EQ (sync (m), "2 private project files synced to both local folders.");
    EXPECT_TRUE (projects ().getChildFile (seedName).hasIdenticalContentTo (storage ().getChildFile (seedName)));
    EXPECT_TRUE (holds (storage ().getChildFile (seedName), "Late Night Sketch"));
    // The counts with and without hidden files are equal, so no partial download is left.
    EXPECT_EQ (storage ().getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
    EXPECT_EQ (storage ().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2);
    // Beat was recorded when it was added; the sync records only the seeded file.
    EXPECT_EQ (index ().size (), 2); // Beat was recorded by its add
    EXPECT_TRUE (hasLocalProduct (m, seedName));

    // Everything there: counted in the list step.
    EXPECT_EQ (sync (m), "2 project files are present in both local folders.");

    // A projects copy changed since, whose storage copy is gone: kept, and the
    // download gets a free name beside it.
    writeProject (projects ().getChildFile (seedName), "changed in the DAW");
    storage ().getChildFile (seedName).deleteFile ();
    EXPECT_EQ (sync (m), "2 private project files synced to both local folders.");
    EXPECT_TRUE (holds (projects ().getChildFile (seedName), "changed in the DAW"));
    const auto beside = projects ().getChildFile ("Late Night Sketch [0123456789abcdef]2.zdp");
    EXPECT_TRUE (beside.hasIdenticalContentTo (storage ().getChildFile (seedName)));
}

TEST_F (ProjectFiles, AnEntryListedTwiceIsFetchedOnce)
{
    LocalServer server;
    auto& m = openSignedIn (server);
    // A first sync fetches the seed so its checksum can be read for the listing below.
    ASSERT_EQ (sync (m), "1 private project files synced to both local folders.");
    const auto sha = platform::sha256OfFile (storage ().getChildFile (seedName));
    projects ().deleteRecursively ();
    storage ().deleteRecursively ();

    const auto entry = R"({"id": "0123456789abcdef", "name": "Late Night Sketch.zdp", "sha256": ")" + sha + R"("})";
    // Replaces the listing with a 200 response that names the same entry twice.
    server.control (json (R"({"faults": [{"path": "/storage/projects$", "status": 200, "body": )"
        + juce::JSON::toString (R"({"ok": true, "data": {"projects": [)" + entry + ", " + entry + "]}}") + "}]}"));

    // The duplicate is fetched and counted once, and one file is stored.
    EXPECT_EQ (sync (m), "1 private project files synced to both local folders.");
    EXPECT_EQ (storage ().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    EXPECT_TRUE (projects ().getChildFile (seedName).hasIdenticalContentTo (storage ().getChildFile (seedName)));
}

TEST_F (ProjectFiles, WebStorageFailuresAreShownAndReenableFolders)
{
    LocalServer server;
    auto& m = openSignedIn (server);

    // The upload refused: the two local copies stay, for a later sync.
    server.control (json (R"({"faults": [{"path": "/storage/projects/upload$", "status": 400,
                                          "code": "storage_full", "message": "The storage is full."}]})"));
    m.addProjectFile (writeProject (home.child ("chosen/Beat.zdp"), "beat"));
    EXPECT_EQ (waitForAlert ("WEBSITE STORAGE UNAVAILABLE"),
        "The storage is full.\n\nThe two local copies are saved and ready to sync later.");
    EXPECT_TRUE (m.getFoldersButton ().isEnabled ());
    EXPECT_TRUE (projects ().getChildFile ("Beat.zdp").existsAsFile ());
    EXPECT_TRUE (storage ().getChildFile ("Beat.zdp").existsAsFile ());

    // Each row holds a description, a fault on the listing path and the expected alert: a failed
    // listing shows the server's message, and an empty listing shows the storage-empty text.
    const struct
    {
        const char* what;
        const char* fault;
        juce::String message;
    } cases[] = {
        { "a listing that fails", R"({"path": "/storage/projects$", "status": 400, "message": "Try later."})",
            "Try later." },
        { "an empty listing",
            R"({"path": "/storage/projects$", "status": 200, "body": "{\"ok\": true, \"data\": {\"projects\": []}}"})",
            projectText::storageEmpty },
    };
    for (auto& c : cases)
    {
        // Each fault is set just before its own sync.
        server.control (json (juce::String (R"({"faults": [)") + c.fault + "]}"));
        EXPECT_EQ (sync (m), c.message) << c.what;
    }
}

TEST_F (ProjectFiles, ADownloadWithAnotherChecksumIsDeletedAndNotCounted)
{
    LocalServer server;
    // The seeded project's download returns other bytes, set before opening so the first sync
    // meets it.
    server.control (json (R"({"faults": [{"path": "/storage/projects/0123456789abcdef/", "status": 200,
                                          "body": "FLhd not the stored project"}]})"));
    auto& m = openSignedIn (server);

    // The file whose checksum does not match is deleted, not counted, not indexed and not kept as
    // a hidden partial file.
    EXPECT_EQ (sync (m), "0 private project files synced to both local folders.");
    EXPECT_FALSE (storage ().getChildFile (seedName).exists ());
    EXPECT_FALSE (projects ().getChildFile (seedName).exists ());
    EXPECT_EQ (storage ().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    EXPECT_TRUE (index ().isEmpty ());
}

TEST_F (ProjectFiles, PreviewNeitherSyncsNorUploads)
{
    LocalServer server;
    // Opened in preview mode and not signed in.
    auto& m = open (options ({ "--preview" }), server.apiBase ());
    ASSERT_TRUE (pumpUntil ([this] { return loaded (); }, 20000));

    m.showProjectStorageMenu ();
    ASSERT_TRUE (pumpUntil ([] { return openMenuItems ().size () == 4; }, 5000));
    // In preview only the sync item is disabled.
    const std::map<juce::String, bool> expected { { "ADD AN .ZDP PROJECT", true },
        { "SYNC FROM WEBSITE ACCOUNT", false }, { "OPEN TESSALY STUDIO PROJECTS", true },
        { "OPEN TESSALY STUDIO STORAGE", true } };
    EXPECT_EQ (openMenuItems (), expected);
    juce::PopupMenu::dismissAllActiveMenus ();
    pump (100);

    // A sync request in preview shows the login overlay instead and leaves the folders button
    // enabled.
    m.requestStorageSync ();
    ASSERT_NE (m.getLoginOverlay (), nullptr);
    EXPECT_TRUE (m.getLoginOverlay ()->isVisible ());
    EXPECT_TRUE (m.getFoldersButton ().isEnabled ());

    // An add in preview saves only the local copies.
    m.addProjectFile (writeProject (home.child ("chosen/Mix.zdp"), "a mix"));
    EXPECT_EQ (waitForAlert ("PROJECT SAVED"), projectText::savedLocally);
    // Gives any stray request time to reach the server before the log is checked.
    pump (300);
    // Neither a listing nor an upload reached the server; the two paths are checked separately
    // because the upload path does not end in "/storage/projects".
    EXPECT_FALSE (lastRequestTo (server, "/storage/projects").isObject ());
    EXPECT_FALSE (lastRequestTo (server, "/storage/projects/upload").isObject ());
}
