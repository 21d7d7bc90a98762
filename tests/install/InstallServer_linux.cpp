/*
 * Drives full installs through a local web server and, on Linux, checks the sentences reported
 * when folders cannot be changed. ServerInstall starts one LocalServer for the whole suite and
 * resets it before each test. served builds a product from the server's own file list and
 * checksum, and requestsTo counts the logged requests whose path starts with a prefix. Each test
 * builds its own EngineFolders, whose installer places files in kind folders below a temporary
 * folder. The Unprivileged tests restore the folder modes they changed once their checks are done.
 */
#include "install/Installer.h"
#include "tests/install/ArchiveFixtures.h"
#include "tests/install/EngineFixture.h"
#include "tests/install/InstallTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

// Installs from the local web server, and the sentences a user without rights on
// a folder sees (as the unprivileged test user: root ignores permission bits).
using namespace t0rv4;
using test::childNames;
using test::put;

namespace
{
// Returns a void var when the fetch fails, and the error text is discarded, so lookups on the
// result give void values and the expectations fail instead.
juce::var getJson (const juce::String& address)
{
    juce::MemoryBlock block;
    juce::String error;
    return fetchToMemory (address, block, error) ? juce::JSON::parse (block.toString ()) : juce::var ();
}

// What an install says when an old copy stayed in the folder.
juce::String oldCopyLeftIn (const juce::File& folder)
{
    // This exact sentence is compared in two tests, so any change to the installer's wording must
    // be mirrored here.
    return "Installed, but an old copy is still in " + folder.getFullPathName ()
        + " (the permission not given?) - your DAW sees it twice. Press REINSTALL and allow it, or delete it there.";
}

// The result of chmod is not checked, so a mode that fails to apply shows up only through the
// later expectations.
void setMode (const juce::File& file, int mode)
{
    ::chmod (file.getFullPathName ().toRawUTF8 (), (mode_t) mode);
}

class ServerInstall : public ::testing::Test
{
protected:
    static void SetUpTestSuite () { server = new test::LocalServer (); }
    // The pointer is cleared before deletion, so no dangling address stays in the shared static.
    static void TearDownTestSuite () { delete std::exchange (server, nullptr); }
    // Each test starts from a reset server.
    void SetUp () override { server->reset (); }

    /** A product whose download is a package below /files/, with the checksum the server computed. */
    static CatalogProduct served (const juce::String& id, const juce::String& name, const juce::String& kind,
        const juce::String& fileName, const juce::String& version = "1.0.0")
    {
        // The control endpoint lists served files by name, each with its url and sha256. A name
        // that is not there gives a non-object, and the expectation below reports it.
        const auto files = getJson (server->baseUrl () + "/__control/files")["data"]["files"];
        const auto file = files.getProperty (juce::Identifier (fileName), {});
        EXPECT_TRUE (file.isObject ()) << fileName;
        return test::makeProduct (id, name, kind, file["url"], fileName, file["sha256"], version);
    }

    static juce::var catalogue () { return getJson (server->baseUrl () + "/catalog.json"); }

    // Counts the logged requests whose path starts with the given prefix. A missing log counts as
    // zero.
    static int requestsTo (const juce::String& pathStart)
    {
        int count = 0;
        const auto answer = server->requests ();
        if (const auto* log = answer["data"]["requests"].getArray ())
            for (auto& request : *log)
                count += request["path"].toString ().startsWith (pathStart) ? 1 : 0;
        return count;
    }

    // An inline static is shared by every test in the suite between SetUpTestSuite and
    // TearDownTestSuite.
    static inline test::LocalServer* server = nullptr;
};
} // namespace

//==============================================================================
TEST_F (ServerInstall, EveryKindFromZipAndGzipTar)
{
    // The same content is installed from a zip and from a gzip tar, each into a fresh
    // EngineFolders so the two installs do not see each other.
    for (auto* fileName : { "engine-kinds-1.0.0-windows.zip", "engine-kinds-1.0.0-windows.tar.gz" })
    {
        test::EngineFolders engine;
        EXPECT_EQ (engine.installer->install (served ("engine-kinds", "Engine Kinds", "plugin", fileName), {}), "") << fileName;
        EXPECT_TRUE (engine.temp.child ("VST3/Engine Kinds.vst3/Contents/Resources/moduleinfo.json").existsAsFile ());
        EXPECT_TRUE (engine.temp.child ("CLAP/Engine Kinds.clap").existsAsFile ());
        EXPECT_TRUE (engine.temp.child ("Studio/Engine Kinds.plugin").existsAsFile ());
        EXPECT_EQ (engine.recorded ("engine-kinds").size (), 3) << "the AAX bundle has no folder here";
        EXPECT_EQ (engine.record ("engine-kinds")["file"].toString (), fileName);
        EXPECT_FALSE (engine.workFolderLeft ());

        // detectInstalled reads back the version and the three placed items.
        const auto state = engine.installer->detectInstalled (served ("engine-kinds", "Engine Kinds", "plugin", fileName));
        EXPECT_EQ (state.version, "1.0.0");
        EXPECT_EQ (state.paths.size (), 3);
    }
}

TEST_F (ServerInstall, ApplicationsInTheirOwnFolders)
{
    test::EngineFolders engine;
    // An application goes into Apps/<product name>, and its program's path is recorded as
    // "launch".
    EXPECT_EQ (engine.installer->install (served ("tessaly-studio", "Tessaly Studio", "daw", "tessaly-studio-5.2.0-windows.zip", "5.2.0"), {}), "");
    EXPECT_EQ (childNames (engine.temp.child ("Apps/Tessaly Studio")).joinIntoString ("|"), "Resources|Tessaly Studio.exe");
    EXPECT_EQ (engine.record ("tessaly-studio")["launch"].toString (),
        engine.temp.child ("Apps/Tessaly Studio/Tessaly Studio.exe").getFullPathName ());

    // The program in a sub-folder: that folder becomes the application folder.
    EXPECT_EQ (engine.installer->install (served ("quillon-tuner", "Quillon Tuner", "app", "quillon-tuner-2.3.0-windows.tar.gz", "2.3.0"), {}), "");
    // When the program sits in a sub-folder of the archive, that sub-folder's content becomes the
    // application folder.
    EXPECT_EQ (childNames (engine.temp.child ("Apps/Quillon Tuner")).joinIntoString ("|"), "Quillon Tuner.exe|Resources");

    // The program at the top: the whole remaining content, the bundle beside it placed first.
    EXPECT_EQ (engine.installer->install (served ("engine-app", "Engine App", "app", "engine-app-1.0.0-windows.zip"), {}), "");
    EXPECT_EQ (childNames (engine.temp.child ("Apps/Engine App")).joinIntoString ("|"), "Engine App.exe|README.txt|Resources");
    // The bundle beside a top-level program is recorded before the application folder.
    EXPECT_EQ (engine.recorded ("engine-app"),
        juce::StringArray (engine.temp.child ("VST3/Engine App.vst3").getFullPathName (),
            engine.temp.child ("Apps/Engine App").getFullPathName ()));
    EXPECT_FALSE (engine.workFolderLeft ());
}

TEST_F (ServerInstall, AnUpdateReplacesTheOldCopyAndRemovesItElsewhere)
{
    test::EngineFolders engine;
    // The first version is installed into another VST3 folder, which is then switched, so the
    // update must also clear the old location.
    engine.setVst3Folder (engine.temp.child ("Old VST3"));
    EXPECT_EQ (engine.installer->install (served ("aurum-comp", "Aurum Comp", "plugin", "aurum-comp-1.3.2-windows.zip", "1.3.2"), {}), "");
    EXPECT_TRUE (engine.temp.child ("Old VST3/Aurum Comp.vst3").isDirectory ());

    engine.setVst3Folder (engine.temp.child ("VST3"));
    EXPECT_EQ (engine.installer->install (served ("aurum-comp", "Aurum Comp", "plugin", "aurum-comp-1.4.0-windows.zip", "1.4.0"), {}), "");
    EXPECT_TRUE (engine.temp.child ("VST3/Aurum Comp.vst3").isDirectory ());
    // After the update the copy in the previous folder is gone, and the record points into the new
    // folder.
    EXPECT_FALSE (engine.temp.child ("Old VST3/Aurum Comp.vst3").exists ());
    EXPECT_EQ (engine.record ("aurum-comp")["version"].toString (), "1.4.0");
    EXPECT_TRUE (engine.recorded ("aurum-comp").contains (engine.temp.child ("VST3/Aurum Comp.vst3").getFullPathName ()));
}

TEST_F (ServerInstall, StoppedBrokenAndWrongDownloadsLeaveTheOldInstallAlone)
{
    test::EngineFolders engine;
    // One good install first, so every failed update below can be checked against its saved
    // registry text.
    const auto product = served ("engine-kinds", "Engine Kinds", "plugin", "engine-kinds-1.0.0-windows.zip");
    ASSERT_EQ (engine.installer->install (product, {}), "");
    const auto before = engine.installer->installedFile ().loadFileAsString ();
    const auto update = served ("engine-kinds", "Engine Kinds", "plugin", "engine-app-1.0.0-windows.zip", "2.0.0");

    // Slow chunked delivery guarantees at least one progress call with a fraction above zero while
    // downloading. goOn refuses that call, which ends the install as "Stopped".
    server->control (juce::JSON::parse (R"({"faults": [{"path": "^/files/", "chunkSize": 2048, "chunkDelayMs": 40}]})"));
    test::ProgressLog progress;
    progress.goOn = [] (double fraction, const juce::String& text) { return !(text.startsWith ("Downloading ") && fraction > 0.0); };
    EXPECT_EQ (engine.installer->install (update, progress.callback ()), "Stopped");

    // Dropping the connection partway gives some error other than "Stopped".
    server->control (juce::JSON::parse (R"({"faults": [{"path": "^/files/", "dropAfter": 1000}]})"));
    const auto broken = engine.installer->install (update, {});
    EXPECT_NE (broken, "");
    EXPECT_NE (broken, "Stopped");

    server->control (juce::JSON::parse (R"({"faults": []})"));
    auto wrong = update;
    // A checksum of the right length that differs from the package's own is rejected with the
    // sentence below.
    wrong.platformDownloads[platformKey].sha256 = juce::String::repeatedString ("0", 64);
    EXPECT_EQ (engine.installer->install (wrong, {}), "The download checksum did not match. The package was not installed.");

    EXPECT_FALSE (engine.workFolderLeft ());
    // After all three failures the registry is byte-identical, no Apps folder exists, and the VST3
    // folder holds only the first install.
    EXPECT_EQ (engine.installer->installedFile ().loadFileAsString (), before);
    EXPECT_FALSE (engine.temp.child ("Apps").exists ());
    EXPECT_EQ (childNames (engine.temp.child ("VST3")).joinIntoString ("|"), "Engine Kinds.vst3");
}

TEST_F (ServerInstall, CatalogueChecksumsThemesAndProjects)
{
    test::EngineFolders engine;

    // The catalogue's wrong checksum for the free meter installs nothing.
    server->control (juce::JSON::parse (R"({"wrongChecksum": ["quill-meter"]})"));
    const auto meter = catalogue ()["plugins"][0];
    ASSERT_EQ (meter["id"].toString (), "quill-meter");
    const auto files = meter["files"]["windows"];
    EXPECT_EQ (engine.installer->install (test::makeProduct ("quill-meter", "Quill Meter", "plugin", files["url"], files["name"], files["sha256"]), {}),
        "The download checksum did not match. The package was not installed.");
    EXPECT_FALSE (engine.temp.child ("VST3").exists ());
    EXPECT_FALSE (engine.installer->installedFile ().exists ());

    // A theme goes into "TESSALY_THEME_DIR".
    const auto theme = catalogue ()["themes"][0];
    const auto themes = engine.temp.child ("themes");
    // The variable is set only around the install and cleared afterwards, so later tests do not
    // place themes there.
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", themes.getFullPathName ());
    EXPECT_EQ (engine.installer->install (test::makeProduct (theme["id"], theme["name"], "theme",
                                              server->baseUrl () + "/themes/" + theme["file"].toString (), theme["file"], theme["sha256"]),
                   {}),
        "");
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", {});
    EXPECT_TRUE (themes.getChildFile (theme["id"].toString () + ".hwtheme").existsAsFile ());

    // A public project downloads once; the second press makes no request at all.
    const auto project = catalogue ()["projects"][0];
    const auto product = test::makeProduct (project["id"], project["name"], "project", project["downloadUrl"],
        "Night Drive.zdp", project["sha256"]);
    EXPECT_EQ (engine.installer->install (product, {}), "");
    const auto projectFile = engine.temp.child ("Projects/Night Drive.zdp");
    EXPECT_TRUE (projectFile.loadFileAsString ().startsWith ("FLhd"));
    // Exactly one project download is logged. The second install finds the file present and makes
    // no request, keeping the user's edit intact.
    const auto downloads = requestsTo ("/api/v1/index.php/projects/");
    EXPECT_EQ (downloads, 1);
    put (projectFile, "FLhd the user's edit");
    EXPECT_EQ (engine.installer->install (product, {}), "");
    EXPECT_EQ (requestsTo ("/api/v1/index.php/projects/"), downloads);
    EXPECT_EQ (projectFile.loadFileAsString (), "FLhd the user's edit");
}

//==============================================================================
TEST (UnprivilegedInstall, AnOldCopyThatCannotBeRemoved)
{
    // When the helper reran this test as another user, only that run's exit code and output are
    // checked here; otherwise the body below runs.
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    test::EngineFolders engine;
    const auto locked = engine.temp.child ("Locked");
    put (locked.getChildFile ("Foo.vst3/x"), "old");
    engine.registerPaths ("foo", { locked.getChildFile ("Foo.vst3").getFullPathName () });
    // Locking the folder (read and execute only) keeps the old bundle from being removed. The
    // install still succeeds into VST3 but reports the copy it left behind.
    setMode (locked, 0555);

    const auto package = engine.temp.child ("packages/foo.zip");
    test::writeZip (package, { { "Foo.vst3/y", "new" } });
    EXPECT_EQ (engine.installer->install (test::localProduct ("foo", "Foo", "plugin", package, "2.0.0"), {}, LocalSource::allowed),
        oldCopyLeftIn (locked));
    // Only the new location is recorded, not the old copy that could not be removed.
    EXPECT_EQ (engine.recorded ("foo"), juce::StringArray (engine.temp.child ("VST3/Foo.vst3").getFullPathName ()));
    // Write access is restored so the temporary folder can be removed.
    setMode (locked, 0755);
}

TEST (UnprivilegedInstall, AnOldApplicationFolderThatCannotBeDeletedIsReported)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    // The old folder moves aside, but a folder in it that may not be changed keeps it there.
    test::EngineFolders engine;
    const auto apps = engine.temp.child ("Apps");
    const auto locked = apps.getChildFile ("Engine App/locked");
    put (locked.getChildFile ("old.txt"), "old");
    // The old application folder can be renamed aside, but its locked child cannot be emptied. The
    // new program is therefore installed while ".Engine App.replaced" stays beside it.
    setMode (locked, 0555);
    engine.registerPaths ("engine-app", { apps.getChildFile ("Engine App").getFullPathName () });

    const auto package = engine.temp.child ("packages/app.zip");
    test::writeZip (package, { { "Engine App.exe", "new" } });
    const auto product = test::localProduct ("engine-app", "Engine App", "app", package, "2.0.0");
    EXPECT_EQ (engine.installer->install (product, {}, LocalSource::allowed),
        oldCopyLeftIn (apps));
    EXPECT_EQ (apps.getChildFile ("Engine App/Engine App.exe").loadFileAsString (), "new");
    EXPECT_TRUE (apps.getChildFile (".Engine App.replaced/locked/old.txt").existsAsFile ());

    // Once it may be deleted, the next install there takes it away.
    setMode (apps.getChildFile (".Engine App.replaced/locked"), 0755);
    // Once the locked child is writable, the next install deletes the leftover folder, leaving
    // only the application folder.
    EXPECT_EQ (engine.installer->install (product, {}, LocalSource::allowed), "");
    EXPECT_EQ (childNames (apps).joinIntoString ("|"), "Engine App");
}

TEST (UnprivilegedInstall, AnApplicationFolderInUseIsNeverLost)
{
    // Root makes an applications folder everyone may write into (sticky, like /tmp)
    // holding root's old copy: the user may add to the folder but not move that copy.
    if (test::isRoot ())
    {
        // A random name under /tmp keeps repeated runs from colliding. Apps gets mode 01777 while
        // its old copy stays owned by root.
        const auto base = juce::File ("/tmp").getChildFile ("tq-engine-" + juce::String (juce::Random::getSystemRandom ().nextInt64 ()));
        put (base.getChildFile ("Apps/Engine App/old.txt"), "old");
        setMode (base, 0755);
        setMode (base.getChildFile ("Apps"), 01777);
        ::setenv ("TQ_ENGINE_FIXTURE", base.getFullPathName ().toRawUTF8 (), 1);
        // The unprivileged run finds the folder through TQ_ENGINE_FIXTURE, which is unset again
        // right after.
        const auto rerun = test::rerunAsUnprivilegedUser ("tqtest");
        ::unsetenv ("TQ_ENGINE_FIXTURE");
        // Whatever the unprivileged run did, root's old copy must still hold its content.
        EXPECT_EQ (base.getChildFile ("Apps/Engine App/old.txt").loadFileAsString (), "old");
        base.deleteRecursively ();
        ASSERT_TRUE (rerun.has_value ());
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    // This is the unprivileged side. Without the folder made by the root run, the test is skipped.
    const juce::File base (juce::SystemStats::getEnvironmentVariable ("TQ_ENGINE_FIXTURE", {}));
    if (!juce::File::isAbsolutePath (base.getFullPathName ()))
        GTEST_SKIP () << "needs a folder made by root";

    test::EngineFolders engine;
    const auto apps = base.getChildFile ("Apps");
    {
        // The installer's folders are changed only while holding its lock.
        const juce::ScopedLock sl (engine.installer->lock);
        engine.installer->folders.apps = apps.getFullPathName ();
    }
    engine.registerPaths ("engine-app", { apps.getChildFile ("Engine App").getFullPathName () });

    const auto package = engine.temp.child ("packages/app.zip");
    test::writeZip (package, { { "Engine App.exe", "new" } });
    // The replacement fails with the "still open" sentence, and the folder is left with only the
    // old content, not half replaced.
    EXPECT_EQ (engine.installer->install (test::localProduct ("engine-app", "Engine App", "app", package), {}, LocalSource::allowed),
        "The old Engine App could not be replaced. Is it still open? Close it and try again.");
    EXPECT_EQ (childNames (apps).joinIntoString ("|"), "Engine App");
    EXPECT_EQ (childNames (apps.getChildFile ("Engine App")).joinIntoString ("|"), "old.txt");
}

TEST (UnprivilegedInstall, NoUncheckedPackageIntoAFolderThatNeedsRights)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    test::EngineFolders engine;
    engine.temp.child ("VST3").createDirectory ();
    // VST3 is read-only while CLAP stays writable, so the check below shows that nothing was
    // placed anywhere.
    setMode (engine.temp.child ("VST3"), 0555);
    const auto package = engine.temp.child ("packages/foo.zip");
    test::writeZip (package, { { "Foo.clap", "clap" }, { "Foo.vst3/y", "new" } });
    auto product = test::localProduct ("foo", "Foo", "plugin", package);
    // An empty checksum must be refused before extraction, even for a local package that is
    // otherwise allowed.
    product.platformDownloads[platformKey].sha256 = {};

    EXPECT_EQ (engine.installer->install (product, {}, LocalSource::allowed), "The server provided an invalid SHA-256 checksum.");
    EXPECT_EQ (childNames (engine.temp.child ("VST3")).size (), 0);
    EXPECT_EQ (childNames (engine.temp.child ("CLAP")).size (), 0) << "nothing is placed before the check";
    EXPECT_FALSE (engine.installer->installedFile ().exists ());
    setMode (engine.temp.child ("VST3"), 0755);
}

TEST (UnprivilegedRemoval, Sentences)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    test::EngineFolders engine;
    // A product with only an id, and no download data, is enough for uninstall.
    const auto product = [] (const juce::String& id) { return test::makeProduct (id, id, "plugin", {}, {}, {}); };

    // Two bundles in a folder the user may write, each holding a locked folder.
    const auto a = engine.temp.child ("VST3/A.vst3");
    const auto b = engine.temp.child ("VST3/B.vst3");
    for (auto& bundle : { a, b })
    {
        put (bundle.getChildFile ("locked/x"), "x");
        setMode (bundle.getChildFile ("locked"), 0555);
    }
    engine.registerPaths ("two", { a.getFullPathName (), b.getFullPathName () });
    // Both items that cannot be deleted are named in one sentence, joined by ", ".
    EXPECT_EQ (engine.installer->uninstall (product ("two")),
        "Could not delete " + a.getFullPathName () + ", " + b.getFullPathName () + ". Is a DAW open that uses it? Close it and try again.");
    // The record is removed even though items remain on disk.
    EXPECT_FALSE (engine.installer->loadInstalled ().hasProperty ("two")) << "forgotten even when items remain";
    for (auto& bundle : { a, b })
        setMode (bundle.getChildFile ("locked"), 0755);

    // A bundle in a plug-in folder the user may not write: the elevated deletion is refused.
    const auto c = engine.temp.child ("CLAP/C.clap");
    put (c, "c");
    // With the CLAP folder read-only, removal goes to the elevated deletion, which is refused. The
    // text in parentheses varies, so only the start and end of the sentence are compared.
    setMode (engine.temp.child ("CLAP"), 0555);
    engine.registerPaths ("locked", { c.getFullPathName () });
    const auto sentence = engine.installer->uninstall (product ("locked"));
    EXPECT_TRUE (sentence.startsWith ("Not removed: C.clap is in " + engine.temp.child ("CLAP").getFullPathName ()
                     + ", a folder for all users, and the permission to change it was not given (")) << sentence;
    EXPECT_TRUE (sentence.endsWith ("). Try again and allow it, or delete it there by hand.")) << sentence;
    setMode (engine.temp.child ("CLAP"), 0755);

    // An application folder is never handed to the elevated deletion.
    const auto app = engine.temp.child ("Apps/Foo App");
    put (app.getChildFile ("Foo App.exe"), "exe");
    // For an application folder the sentence has no parenthesised part and is compared in full.
    setMode (engine.temp.child ("Apps"), 0555);
    engine.registerPaths ("app", { app.getFullPathName () });
    EXPECT_EQ (engine.installer->uninstall (product ("app")),
        "Not removed: Foo App is in " + engine.temp.child ("Apps").getFullPathName ()
            + ", a folder for all users, and the permission to change it was not given. Try again and allow it, or delete it there by hand.");
    setMode (engine.temp.child ("Apps"), 0755);
}
