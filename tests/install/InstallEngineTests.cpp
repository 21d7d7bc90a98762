/*
 * Exercises the installer engine from end to end using package files on local disk, so no network
 * is needed. Each test builds a temporary folder tree through EngineFolders or TempFolder and
 * writes ZIP or plain packages with the fixture helpers. It then calls install, installProject,
 * uninstall or uninstallListed and checks the files placed, the installed-record registry, the
 * progress steps and the returned string. An empty string means success, and any other string is
 * the message shown to the user. Progress callbacks get a fraction and a label and return whether
 * to go on, which lets a test stop at a chosen step.
 */
#include "install/Installer.h"
#include "platform/Digest.h"
#include "tests/install/ArchiveFixtures.h"
#include "tests/install/EngineFixture.h"
#include "tests/install/InstallTestSupport.h"

#include <gtest/gtest.h>

// Installs from local package files, so they run on every system (Wine included).
using namespace t0rv4;
using test::childNames;
using test::localProduct;
using test::put;

namespace
{
// The exact text install returns when a package's checksum cannot be used: an empty checksum on a
// remote address, or on a local path while local sources are refused.
const juce::String invalidChecksum ("The server provided an invalid SHA-256 checksum.");

// Writes a ZIP named name into folder and returns it. The ZIP holds one item of each plug-in kind
// under Foo/, a __MACOSX resource-fork entry and a loose README. Several tests share it, and the
// record's file field is expected to equal the default name.
juce::File kindsPackage (const juce::File& folder, const juce::String& name = "foo-1.0.0-windows.zip")
{
    const auto package = folder.getChildFile (name);
    // The expected recorded list in ZipPlacesEachKindIntoItsFolderAndRecordsIt has only the VST3,
    // CLAP and Studio items, so with EngineFolders the AAX, __MACOSX and README entries yield no
    // recorded path.
    test::writeZip (package, { { "Foo/VST3/Foo.vst3/Contents/x86_64-win/Foo.vst3", "vst3" },
                                 { "Foo/CLAP/Foo.clap", "clap" },
                                 { "Foo/Studio/Foo.plugin", "studio" },
                                 { "Foo/AAX/Foo.aaxplugin/Contents/x64/Foo.aaxplugin", "aax" },
                                 { "__MACOSX/Foo/._Foo.clap", "mac" },
                                 { "README.txt", "read me" } });
    return package;
}
} // namespace

//==============================================================================
TEST (EngineStart, EmptiesTheDownloadsFolder)
{
    // A plain TempFolder is used instead of EngineFolders, so the only installer is the one made
    // below.
    test::TempFolder temp;
    put (temp.child ("data/downloads/foo/x/left.txt"), "left from a run that ended abruptly");
    // The checks run straight after makeInstaller with no install call, so the leftover downloads
    // folder is cleared when the installer is made. The data folder itself is kept.
    const auto installer = makeInstaller (temp.child ("data").getFullPathName (), {}, {}, {});
    EXPECT_FALSE (temp.child ("data/downloads").exists ());
    EXPECT_TRUE (temp.child ("data").isDirectory ());
}

TEST (LocalInstall, ZipPlacesEachKindIntoItsFolderAndRecordsIt)
{
    test::EngineFolders engine;
    const auto product = localProduct ("foo", "Foo", "plugin", kindsPackage (engine.temp.child ("packages")));
    test::ProgressLog progress;

    // LocalSource::allowed lets the package's local path serve as the download.
    EXPECT_EQ (engine.installer->install (product, progress.callback (), LocalSource::allowed), "");

    // The entry Foo/VST3/Foo.vst3/... lands as VST3/Foo.vst3/..., so the leading folders in the
    // archive are dropped and the inner bundle layout is kept.
    EXPECT_TRUE (engine.temp.child ("VST3/Foo.vst3/Contents/x86_64-win/Foo.vst3").existsAsFile ());
    EXPECT_EQ (engine.temp.child ("CLAP/Foo.clap").loadFileAsString (), "clap");
    EXPECT_EQ (engine.temp.child ("Studio/Foo.plugin").loadFileAsString (), "studio");
    EXPECT_FALSE (engine.temp.child ("Apps").exists ()) << "a plug-in product installs no application";
    // The temporary work folder must be gone after a successful install.
    EXPECT_FALSE (engine.workFolderLeft ());

    const auto record = engine.record ("foo");
    EXPECT_EQ (record["version"].toString (), "1.0.0");
    EXPECT_EQ (record["file"].toString (), "foo-1.0.0-windows.zip");
    // The installed timestamp is checked against a wildcard, case-sensitively because the second
    // argument is false. A plug-in product records no launch entry.
    EXPECT_TRUE (record["installed"].toString ().matchesWildcard ("20*-*-*T*:*:*.*", false));
    EXPECT_FALSE (record.hasProperty ("launch"));
    auto paths = engine.recorded ("foo");
    // Recorded paths are sorted before comparing, so their stored order does not matter here. The
    // VST3 entry is the bundle folder, not the binary inside it.
    paths.sort (false);
    EXPECT_EQ (paths, juce::StringArray (engine.temp.child ("CLAP/Foo.clap").getFullPathName (),
                          engine.temp.child ("Studio/Foo.plugin").getFullPathName (),
                          engine.temp.child ("VST3/Foo.vst3").getFullPathName ()));

    ASSERT_FALSE (progress.steps.empty ());
    // The first and last steps are compared exactly. The middle steps are checked with reported,
    // since other steps may fall between them.
    EXPECT_EQ (progress.steps.front (), std::make_pair (0.0, juce::String ("Downloading")));
    EXPECT_TRUE (progress.reported (0.85, "Unpacking"));
    EXPECT_TRUE (progress.reported (0.92, "Installing"));
    EXPECT_EQ (progress.steps.back (), std::make_pair (1.0, juce::String ("Installed")));

    // Removal takes every item and the record.
    EXPECT_EQ (engine.installer->uninstall (product), "");
    // After removal both kind folders have no children. Only their contents are checked, not
    // whether the folders remain.
    EXPECT_EQ (childNames (engine.temp.child ("VST3")).size () + childNames (engine.temp.child ("CLAP")).size (), 0);
    EXPECT_FALSE (engine.installer->loadInstalled ().hasProperty ("foo"));
}

TEST (LocalInstall, ConfirmedRemovalDeletesNothingWhenMoreIsFoundThanListed)
{
    test::EngineFolders engine;
    const auto product = localProduct ("foo", "Foo", "plugin", kindsPackage (engine.temp.child ("packages")));
    ASSERT_EQ (engine.installer->install (product, {}, LocalSource::allowed), "");
    const auto vst3 = engine.temp.child ("VST3/Foo.vst3").getFullPathName ();
    const auto clap = engine.temp.child ("CLAP/Foo.clap").getFullPathName ();
    const auto studio = engine.temp.child ("Studio/Foo.plugin").getFullPathName ();

    // uninstallListed gives std::nullopt when the record holds more items than the caller listed.
    // Here the Studio item is missing from the list, and nothing at all is deleted.
    EXPECT_EQ (engine.installer->uninstallListed (product, { vst3, clap }), std::nullopt);
    EXPECT_TRUE (juce::File (vst3).isDirectory ());
    EXPECT_TRUE (juce::File (studio).existsAsFile ());
    EXPECT_TRUE (engine.installer->loadInstalled ().hasProperty ("foo"));

    // A listed item that is gone since does not hold the removal up.
    ASSERT_TRUE (juce::File (clap).deleteFile ());
    // With every recorded item listed it returns an engaged, empty string. The CLAP file deleted
    // beforehand does not make it fail.
    EXPECT_EQ (engine.installer->uninstallListed (product, { vst3, clap, studio }), juce::String ());
    EXPECT_FALSE (juce::File (vst3).exists ());
    EXPECT_FALSE (juce::File (studio).exists ());
    EXPECT_FALSE (engine.installer->loadInstalled ().hasProperty ("foo"));
}

TEST (LocalInstall, ApplicationBesideABundleThenAnUpdateReplacesItsFolder)
{
    test::EngineFolders engine;
    const auto packages = engine.temp.child ("packages");
    const auto first = packages.getChildFile ("app-1.zip");
    // A top-level executable and Resources folder beside a .vst3 bundle: the bundle goes to VST3
    // and the rest forms the application folder.
    test::writeZip (first, { { "Engine App.exe", "v1" }, { "Resources/old.txt", "old" },
                               { "Engine App.vst3/Contents/x", "bundle" } });

    EXPECT_EQ (engine.installer->install (localProduct ("engine-app", "Engine App", "app", first), {}, LocalSource::allowed), "");
    const auto appFolder = engine.temp.child ("Apps/Engine App");
    EXPECT_EQ (childNames (appFolder).joinIntoString ("|"), "Engine App.exe|Resources");
    // Compared without sorting: the bundle is recorded before the application folder.
    EXPECT_EQ (engine.recorded ("engine-app"),
        juce::StringArray (engine.temp.child ("VST3/Engine App.vst3").getFullPathName (), appFolder.getFullPathName ()));
    // An app product records a launch path pointing at the executable inside its folder.
    EXPECT_EQ (engine.record ("engine-app")["launch"].toString (), appFolder.getChildFile ("Engine App.exe").getFullPathName ());

    const auto second = packages.getChildFile ("app-2.zip");
    // Everything sits under App/, with the executable in App/bin. After install, the application
    // folder holds exactly the files of App/bin, and App/other.txt is not kept.
    test::writeZip (second, { { "App/bin/engine-app.exe", "v2" }, { "App/bin/new.txt", "new" }, { "App/other.txt", "other" } });
    EXPECT_EQ (engine.installer->install (localProduct ("engine-app", "Engine App", "app", second, "2.0.0"), {}, LocalSource::allowed), "");
    // The old folder is replaced as a whole: Resources and the old executable are gone.
    EXPECT_EQ (childNames (appFolder).joinIntoString ("|"), "engine-app.exe|new.txt");
    EXPECT_EQ (engine.record ("engine-app")["version"].toString (), "2.0.0");
    EXPECT_FALSE (engine.temp.child ("VST3/Engine App.vst3").exists ()) << "the old copy of the bundle is removed";
    // The update leaves no second or set-aside folder beside the application folder.
    EXPECT_EQ (childNames (engine.temp.child ("Apps")).joinIntoString ("|"), "Engine App") << "nothing left aside";
}

TEST (LocalInstall, AnApplicationFolderThatIsNotOursStays)
{
    test::EngineFolders engine;
    put (engine.temp.child ("Apps/Other App/keep.txt"), "the user's own");
    const auto package = engine.temp.child ("packages/other.zip");
    test::writeZip (package, { { "Other App.exe", "new" } });

    // An existing folder under Apps that no record claims makes the install fail with a message
    // naming engine.paths.apps. The folder's contents and the registry stay as they were.
    EXPECT_EQ (engine.installer->install (localProduct ("other-app", "Other App", "app", package), {}, LocalSource::allowed),
        "A folder named Other App that Tessaly Quillon did not install is already in " + engine.paths.apps
            + ". Move it away, or choose another folder under FOLDERS.");
    EXPECT_EQ (childNames (engine.temp.child ("Apps/Other App")).joinIntoString ("|"), "keep.txt");
    EXPECT_FALSE (engine.installer->loadInstalled ().hasProperty ("other-app"));
}

TEST (LocalInstall, PackagesWithoutAChecksum)
{
    test::EngineFolders engine;
    const auto package = kindsPackage (engine.temp.child ("packages"));

    // makeProduct takes id, name, kind, address, file name and checksum. An http address with an
    // empty checksum is refused even though local sources are allowed.
    auto overHttp = test::makeProduct ("foo", "Foo", "plugin", "http://127.0.0.1:9/foo.zip", "foo.zip", {});
    EXPECT_EQ (engine.installer->install (overHttp, {}, LocalSource::allowed), invalidChecksum);

    // A local path with no file name and no checksum: refused while local sources are refused,
    // accepted below once they are allowed.
    auto localUnnamed = test::makeProduct ("foo", "Foo", "plugin", package.getFullPathName (), {}, {});
    EXPECT_EQ (engine.installer->install (localUnnamed, {}, LocalSource::refused), invalidChecksum);
    // The refused attempts create no kind folder and leave no work folder.
    EXPECT_FALSE (engine.temp.child ("VST3").exists ());
    EXPECT_FALSE (engine.workFolderLeft ());

    // A local file the user named, into folders the program may write.
    EXPECT_EQ (engine.installer->install (localUnnamed, [] (double, const juce::String&) { return true; }, LocalSource::allowed), "");
    EXPECT_TRUE (engine.temp.child ("VST3/Foo.vst3").isDirectory ());
    // With no file name in the listing, the record's file field is empty.
    EXPECT_EQ (engine.record ("foo")["file"].toString (), "");
}

TEST (LocalInstall, CatalogueNamesNeverLeadOutOfTheFolders)
{
    test::EngineFolders engine;
    const auto package = engine.temp.child ("packages/app.zip");
    test::writeZip (package, { { "App.exe", "app" }, { "Foo.vst3/x", "vst3" } });
    // Each case puts one unusable value in the id, the download file name or the product name.
    // These are relative-path names, a home shortcut, and names reserved as devices on Windows.
    const struct
    {
        const char* id;
        const char* name;
        const char* fileName;
    } cases[] = {
        { "..", "Foo", "foo.zip" },
        { ".", "Foo", "foo.zip" },
        { "~", "Foo", "foo.zip" },
        { "CON", "Foo", "foo.zip" },
        { "foo", "Foo", ".." },
        { "foo", "Foo", "NUL.zip" },
        { "foo", "..", "app.zip" },
    };
    for (auto& c : cases)
    {
        auto product = localProduct (c.id, c.name, "app", package);
        // platformKey selects this system's entry in platformDownloads, so the file name is
        // replaced after localProduct builds it.
        product.platformDownloads[platformKey].fileName = c.fileName;
        // The message uses the product name from the case, so the ".." name case expects a message
        // that begins with "..".
        EXPECT_EQ (engine.installer->install (product, [] (double, const juce::String&) { return true; }, LocalSource::allowed),
            juce::String (c.name) + " cannot be installed: the catalogue gives it a name that cannot be used as a file name.")
            << c.id << " " << c.name << " " << c.fileName;
    }
    // The bundle went into place before the application's name was found unusable.
    EXPECT_EQ (childNames (engine.temp.path ()).joinIntoString ("|"), "Apps|VST3|data|packages");
    // data holds only the downloads folder, with no registry file, so none of the cases were
    // recorded.
    EXPECT_EQ (childNames (engine.temp.child ("data")).joinIntoString ("|"), "downloads");
    EXPECT_FALSE (engine.workFolderLeft ());
    // No application folder was made for any case.
    EXPECT_EQ (childNames (engine.temp.child ("Apps")).size (), 0);
}

TEST (LocalInstall, DownloadNamesAndWhatAPackageHolds)
{
    test::EngineFolders engine;
    const auto accept = [] (double, const juce::String&) { return true; };
    const auto packages = engine.temp.child ("packages");

    auto noAddress = test::makeProduct ("foo", "Foo", "plugin", {}, "foo.zip", {});
    // A product with no address fails before any download starts, so the downloads folder is not
    // even created.
    EXPECT_EQ (engine.installer->install (noAddress, accept, LocalSource::allowed), "Foo has no download for this system yet.");
    EXPECT_FALSE (engine.temp.child ("data/downloads").exists ());

    // A colon and a question mark leave the name; the package is still a ZIP.
    auto oddName = localProduct ("foo", "Foo", "plugin", kindsPackage (packages));
    oddName.platformDownloads[platformKey].fileName = "Foo:v1?.zip";
    // The install succeeds despite the odd name, and the record keeps the name exactly as listed.
    EXPECT_EQ (engine.installer->install (oddName, accept, LocalSource::allowed), "");
    EXPECT_EQ (engine.record ("foo")["file"].toString (), "Foo:v1?.zip");

    const auto rar = packages.getChildFile ("Pack.rar");
    put (rar, "rar");
    // The .rar extension is not a known package kind, and the unpack error names the file.
    EXPECT_EQ (engine.installer->install (localProduct ("bar", "Bar", "plugin", rar), accept, LocalSource::allowed),
        "Could not unpack the download: Unknown kind of download: Pack.rar");

    const auto readMeOnly = packages.getChildFile ("readme.zip");
    // Every entry here is ignored: a loose README, a __MACOSX entry and a dot-prefixed bundle, so
    // the ZIP holds nothing to install.
    test::writeZip (readMeOnly, { { "README.txt", "read me" }, { "__MACOSX/Bar.vst3/x", "mac" }, { ".Bar.vst3/x", "dot" } });
    // The message depends on the kind: a plugin product reports no plugin, while an app reports
    // nothing at all.
    EXPECT_EQ (engine.installer->install (localProduct ("bar", "Bar", "plugin", readMeOnly), accept, LocalSource::allowed),
        "There is no plugin for this system in the download.");
    EXPECT_EQ (engine.installer->install (localProduct ("bar", "Bar", "app", readMeOnly), accept, LocalSource::allowed),
        "There is nothing for this system in the download.");
    EXPECT_FALSE (engine.installer->loadInstalled ().hasProperty ("bar"));
}

TEST (LocalInstall, StopAndWrongChecksumLeaveNothing)
{
    test::EngineFolders engine;
    const auto package = kindsPackage (engine.temp.child ("packages"));

    auto wrong = localProduct ("foo", "Foo", "plugin", package);
    // A well-formed 64-character checksum that does not match the file gives the mismatch message.
    wrong.platformDownloads[platformKey].sha256 = juce::String::repeatedString ("ab", 32);
    EXPECT_EQ (engine.installer->install (wrong, [] (double, const juce::String&) { return true; }, LocalSource::allowed),
        "The download checksum did not match. The package was not installed.");

    // Each pass stops at one of the three fixed step fractions. goOn refuses only the exact
    // fraction, which works because the installer reports these literal values.
    for (auto stopAt : { 0.0, 0.85, 0.92 })
    {
        test::ProgressLog progress;
        progress.goOn = [stopAt] (double fraction, const juce::String&) { return fraction != stopAt; };
        EXPECT_EQ (engine.installer->install (localProduct ("foo", "Foo", "plugin", package), progress.callback (), LocalSource::allowed),
            "Stopped") << stopAt;
    }

    // Neither the stopped installs nor the mismatch left a work folder, a kind folder or a
    // registry file.
    EXPECT_FALSE (engine.workFolderLeft ());
    EXPECT_FALSE (engine.temp.child ("VST3").exists ());
    EXPECT_FALSE (engine.temp.child ("CLAP").exists ());
    EXPECT_FALSE (engine.installer->installedFile ().exists ());
}

TEST (LocalInstall, OldCopiesSpareWhatOtherProductsRecord)
{
    test::EngineFolders engine;
    // foo's record claims its own bundle, a bundle that other also records, and a path outside the
    // install folders.
    put (engine.temp.child ("VST3/Foo.vst3/x"), "old foo");
    put (engine.temp.child ("VST3/Shared.vst3/x"), "shared");
    put (engine.temp.child ("Elsewhere/Notes/x"), "not ours");
    engine.registerPaths ("foo",
        { engine.temp.child ("VST3/Foo.vst3").getFullPathName (), engine.temp.child ("VST3/Shared.vst3").getFullPathName (),
            engine.temp.child ("Elsewhere/Notes").getFullPathName () });
    engine.registerPaths ("other", { engine.temp.child ("VST3/Shared.vst3").getFullPathName () });

    const auto package = engine.temp.child ("packages/foo-2.zip");
    test::writeZip (package, { { "Foo.clap", "new clap" } });
    // Version 2 holds only a CLAP, so each old recorded item is a candidate for removal.
    EXPECT_EQ (engine.installer->install (localProduct ("foo", "Foo", "plugin", package, "2.0.0"), {}, LocalSource::allowed), "");

    EXPECT_FALSE (engine.temp.child ("VST3/Foo.vst3").exists ());
    // Shared.vst3 survives because the product other still records it.
    EXPECT_TRUE (engine.temp.child ("VST3/Shared.vst3/x").existsAsFile ());
    EXPECT_TRUE (engine.temp.child ("Elsewhere/Notes/x").existsAsFile ()) << "a recorded path outside the folders stays";
    // foo's record is replaced by the new items alone. The spared paths are no longer listed under
    // foo.
    EXPECT_EQ (engine.recorded ("foo"), juce::StringArray (engine.temp.child ("CLAP/Foo.clap").getFullPathName ()));
    EXPECT_TRUE (engine.installer->loadInstalled ().hasProperty ("other"));
}

TEST (LocalInstall, TheOldCopyThatIsTheNewOneStays)
{
    test::EngineFolders engine;
    put (engine.temp.child ("VST3/Foo.vst3/old"), "old");
    // Windows names the same folder in any case.
    auto recorded = engine.temp.child ("VST3/Foo.vst3").getFullPathName ();
#if JUCE_WINDOWS
    recorded = recorded.dropLastCharacters (8) + "fOO.VST3";
#endif
    engine.registerPaths ("foo", { recorded });

    const auto package = engine.temp.child ("packages/foo-2.zip");
    test::writeZip (package, { { "Foo.vst3/new", "new" } });
    EXPECT_EQ (engine.installer->install (localProduct ("foo", "Foo", "plugin", package, "2.0.0"), {}, LocalSource::allowed), "");
    // Only the new file remains. The old contents went, but the freshly placed bundle at the same
    // path was not deleted as an old copy.
    EXPECT_EQ (childNames (engine.temp.child ("VST3/Foo.vst3")).joinIntoString ("|"), "new");
}

TEST (LocalRemoval, OnlyRecordedPathsInsideTheFolders)
{
    test::EngineFolders engine;
    put (engine.temp.child ("VST3/Foo.vst3/x"), "foo");
    put (engine.temp.child ("Elsewhere/keep.txt"), "keep");
    // The recorded list also holds a path outside the folders and the VST3 folder itself.
    engine.registerPaths ("foo",
        { engine.temp.child ("VST3/Foo.vst3").getFullPathName (), engine.temp.child ("Elsewhere/keep.txt").getFullPathName (),
            engine.temp.child ("VST3").getFullPathName () });

    // Removal needs no download entry, since it works from the recorded paths.
    EXPECT_EQ (engine.installer->uninstall (test::makeProduct ("foo", "Foo", "plugin", {}, {}, {})), "");
    EXPECT_FALSE (engine.temp.child ("VST3/Foo.vst3").exists ());
    EXPECT_TRUE (engine.temp.child ("Elsewhere/keep.txt").existsAsFile ());
    // The VST3 folder stays even though it was recorded.
    EXPECT_TRUE (engine.temp.child ("VST3").isDirectory ());
    EXPECT_FALSE (engine.installer->loadInstalled ().hasProperty ("foo"));

    // Not installed at all: the registry is written without the entry.
    EXPECT_EQ (engine.installer->uninstall (test::makeProduct ("bar", "Bar", "plugin", {}, {}, {})), "");

    // Project files are never removed here, and the registry is not touched.
    engine.installer->installedFile ().deleteFile ();
    put (engine.temp.child ("Projects/Song.zdp"), "song");
    auto project = test::makeProduct ("song", "Song", "project", "http://localhost/p.zdp", "Song.zdp", {});
    // A project is refused with a message, and its file in Projects stays.
    EXPECT_EQ (engine.installer->uninstall (project), "Manage project files in your project folder.");
    EXPECT_TRUE (engine.temp.child ("Projects/Song.zdp").existsAsFile ());
    EXPECT_FALSE (engine.installer->installedFile ().exists ());
}

//==============================================================================
TEST (LocalTheme, IntoTheSharedThemesFolder)
{
    test::EngineFolders engine;
    const auto themes = engine.temp.child ("shared themes");
    // The environment variable points the shared themes folder into the temporary tree. It is
    // cleared at the end so later tests are not affected.
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", themes.getFullPathName ());
    // The package's upper-case .HWTHEME extension is accepted, and the file is stored as the id
    // plus a lower-case .hwtheme.
    const auto package = engine.temp.child ("packages/Dark.HWTHEME");
    put (package, "{\"name\": \"Dark\"}");

    test::ProgressLog progress;
    // An id with a hyphen, an underscore and a digit is accepted.
    EXPECT_EQ (engine.installer->install (localProduct ("dark-sky_2", "Dark Sky", "theme", package), progress.callback (), LocalSource::allowed), "");
    EXPECT_EQ (themes.getChildFile ("dark-sky_2.hwtheme").loadFileAsString (), "{\"name\": \"Dark\"}");
    // For a theme, the record's file field is the stored file's name, not the package's name.
    EXPECT_EQ (engine.record ("dark-sky_2")["file"].toString (), "dark-sky_2.hwtheme");
    EXPECT_EQ (engine.recorded ("dark-sky_2"), juce::StringArray (themes.getChildFile ("dark-sky_2.hwtheme").getFullPathName ()));
    EXPECT_TRUE (progress.reported (0.92, "Installing theme"));
    EXPECT_EQ (progress.steps.back (), std::make_pair (1.0, juce::String ("Theme installed")));
    EXPECT_FALSE (engine.workFolderLeft ());

    const struct
    {
        const char* id;
        const char* file;
        const char* result;
    } refused[] = {
        { "dark.sky", "Dark.hwtheme", "The theme has an invalid ID." },
        { "dark sky", "Dark.hwtheme", "The theme has an invalid ID." },
        { "CON", "Dark.hwtheme", "Dark cannot be installed: the catalogue gives it a name that cannot be used as a file name." },
        { "dark", "Dark.zip", "The download is not a Tessaly Music Group theme file." },
    };
    for (auto& c : refused)
    {
        const auto file = engine.temp.child ("packages").getChildFile (c.file);
        put (file, "theme");
        EXPECT_EQ (engine.installer->install (localProduct (c.id, "Dark", "theme", file), {}, LocalSource::allowed), c.result) << c.id;
    }
    // None of the refused themes reached the themes folder.
    EXPECT_EQ (childNames (themes).joinIntoString ("|"), "dark-sky_2.hwtheme");

    // The removal of a theme takes its file.
    EXPECT_EQ (engine.installer->uninstall (test::makeProduct ("dark-sky_2", "Dark Sky", "theme", {}, {}, {})), "");
    EXPECT_FALSE (themes.getChildFile ("dark-sky_2.hwtheme").exists ());

    // The themes folder is set beneath a regular file, so it cannot be created, and the error
    // names that path.
    put (engine.temp.child ("a file"), "x");
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", engine.temp.child ("a file/themes").getFullPathName ());
    EXPECT_EQ (engine.installer->install (localProduct ("dark", "Dark", "theme", package), {}, LocalSource::allowed),
        "Could not create the shared themes folder: " + engine.temp.child ("a file/themes").getFullPathName ());
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", {});
}

TEST (LocalProject, DownloadsOnceAndNeverOverwrites)
{
    test::EngineFolders engine;
    const auto package = engine.temp.child ("packages/song-download");
    put (package, "new song");
    // The real checksum of the package is passed, because a project needs one matching its file.
    auto product = test::makeProduct ("song", "Song", "project", package.getFullPathName (), "Song.zdp",
        platform::sha256OfFile (package));

    test::ProgressLog progress;
    EXPECT_EQ (engine.installer->install (product, progress.callback (), LocalSource::allowed), "");
    EXPECT_EQ (engine.temp.child ("Projects/Song.zdp").loadFileAsString (), "new song");
    // A project is written to both Projects and Storage.
    EXPECT_EQ (engine.temp.child ("Storage/Song.zdp").loadFileAsString (), "new song");
    EXPECT_EQ (childNames (engine.temp.child ("Projects")).joinIntoString ("|"), "Song.zdp") << "no temporary file left";
    EXPECT_EQ (progress.steps.front (), std::make_pair (0.0, juce::String ("Downloading project")));
    EXPECT_TRUE (progress.reported (0.95, "Saving project"));
    EXPECT_EQ (progress.steps.back (), std::make_pair (1.0, juce::String ("Project downloaded")));
    // Projects are never recorded, so no registry file appears.
    EXPECT_FALSE (engine.installer->installedFile ().exists ()) << "projects are not recorded";

    // A project already there is kept; only a missing storage copy is made, from it.
    put (engine.temp.child ("Projects/Song.zdp"), "the user's edit");
    engine.temp.child ("Storage/Song.zdp").deleteFile ();
    // installProject is called directly with an empty callback. The existing Projects file is
    // kept, and the missing Storage copy is made from it.
    EXPECT_EQ (engine.installer->installProject (product, {}, LocalSource::allowed), "");
    EXPECT_EQ (engine.temp.child ("Projects/Song.zdp").loadFileAsString (), "the user's edit");
    EXPECT_EQ (engine.temp.child ("Storage/Song.zdp").loadFileAsString (), "the user's edit");

    // A storage copy already there is never replaced either.
    engine.temp.child ("Projects/Song.zdp").deleteFile ();
    put (engine.temp.child ("Storage/Song.zdp"), "stored edit");
    EXPECT_EQ (engine.installer->installProject (product, [] (double, const juce::String&) { return true; }, LocalSource::allowed), "");
    // With the Storage copy present and the project missing, the project is downloaded again and
    // the Storage copy stays.
    EXPECT_EQ (engine.temp.child ("Projects/Song.zdp").loadFileAsString (), "new song");
    EXPECT_EQ (engine.temp.child ("Storage/Song.zdp").loadFileAsString (), "stored edit");

    // Another program saves the project while the download runs: its file stays.
    engine.temp.child ("Projects/Song.zdp").deleteFile ();
    // The callback writes the project when the 0.95 saving step is reported, just before the
    // installer would write its own file.
    auto saveMeanwhile = [&engine] (double fraction, const juce::String&)
    {
        if (fraction == 0.95)
            put (engine.temp.child ("Projects/Song.zdp"), "saved meanwhile");
        return true;
    };
    EXPECT_EQ (engine.installer->installProject (product, saveMeanwhile, LocalSource::allowed), "");
    // The installer leaves the file written meanwhile in place and leaves no temporary file beside
    // it.
    EXPECT_EQ (engine.temp.child ("Projects/Song.zdp").loadFileAsString (), "saved meanwhile");
    EXPECT_EQ (childNames (engine.temp.child ("Projects")).joinIntoString ("|"), "Song.zdp");
}

TEST (LocalProject, ListingAndChecksumFailures)
{
    test::EngineFolders engine;
    const auto package = engine.temp.child ("packages/song-download");
    put (package, "song");
    const auto real = platform::sha256OfFile (package);
    const auto accept = [] (double, const juce::String&) { return true; };

    const struct
    {
        const char* fileName;
        juce::String sha256;
        const char* result;
    } cases[] = {
        { "Song.zdp", real.substring (1), "The project listing is incomplete." },
        { "Song.zdp.txt", real, "The project listing is incomplete." },
        { "Song.zdp", juce::String::repeatedString ("zz", 32), "The download checksum did not match. Please try again." },
        { "Song.zdp", juce::String::repeatedString ("00", 32), "The download checksum did not match. Please try again." },
    };
    for (auto& c : cases)
    {
        const auto product = test::makeProduct ("song", "Song", "project", package.getFullPathName (), c.fileName, c.sha256);
        EXPECT_EQ (engine.installer->installProject (product, accept, LocalSource::allowed), c.result) << c.fileName;
    }
    // No failed case left anything in Projects.
    EXPECT_EQ (childNames (engine.temp.child ("Projects")).size (), 0);

    test::ProgressLog progress;
    // Fractions below 0.95 are accepted, so the install stops at the saving step and must leave
    // Projects empty.
    progress.goOn = [] (double fraction, const juce::String&) { return fraction < 0.95; };
    EXPECT_EQ (engine.installer->installProject (test::makeProduct ("song", "Song", "project", package.getFullPathName (), "Song.zdp", real),
                   progress.callback (), LocalSource::allowed),
        "Stopped");
    EXPECT_EQ (childNames (engine.temp.child ("Projects")).size (), 0);
}
