/*
 * Tests how the installer reads and writes its installed.json registry, turns product names into
 * matching keys, reads versions from plugin bundle metadata, detects what is installed and moves
 * registry entries to new product ids. The fixture builds an Installer whose data, install, scan,
 * project and storage folders all lie in one temporary folder, and tests seed installed.json
 * directly as text before calling the code under test. Registry files are expected to be written
 * with CR LF line ends through a temporary file that is gone afterwards, and to stay untouched
 * when a write fails or nothing changed.
 */
#include "install/FileOperations.h"
#include "install/Installer.h"
#include "platform/JsonFile.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;
using test::utf8;

namespace
{

// Builds a catalog product with just the fields the name-matching and migration code reads.
CatalogProduct product (const juce::String& id, const juce::String& name, juce::StringArray formerIds = {})
{
    CatalogProduct p;
    p.id = id;
    p.name = name;
    p.formerIds = formerIds;
    return p;
}

juce::var parse (const juce::String& json)
{
    return juce::JSON::parse (json);
}

// An installer whose only folders lie below a temporary folder.
struct InstallerFixture : public ::testing::Test
{
    test::TempFolder temp;
    InstallPaths folders;
    std::unique_ptr<Installer> installer;

    void SetUp () override
    {
        // The VST3 and CLAP install folders sit in a maker subfolder below a scanned VST3 folder,
        // so scans can meet installed bundles again.
        folders.vst3 = temp.child ("VST3/Tessaly Music Group").getFullPathName ();
        folders.clap = temp.child ("CLAP/Tessaly Music Group").getFullPathName ();
        // Two scan folders: one standing for a user's folder and the parent of the VST3 install
        // folder.
        folders.scanFolders = { temp.child ("User/VST3").getFullPathName (), temp.child ("VST3").getFullPathName () };
        folders.legacyFolders = folders.scanFolders;
        installer = std::make_unique<Installer> (temp.child ("data").getFullPathName (), folders,
            temp.child ("Projects").getFullPathName (), temp.child ("Storage").getFullPathName ());
    }

    // The registry lives at data/installed.json below the data folder given to the Installer.
    void writeRegistry (const juce::String& json) { put (temp.child ("data/installed.json"), json); }
    juce::String registryText () const { return temp.child ("data/installed.json").loadFileAsString (); }

    // A bundle is a folder whose moduleinfo.json under Contents/Resources carries its metadata
    // text.
    static juce::File makeBundle (const juce::File& bundle, const juce::String& moduleInfo)
    {
        put (bundle.getChildFile ("Contents/Resources/moduleinfo.json"), moduleInfo);
        return bundle;
    }
};
} // namespace

//==============================================================================
TEST (RegistryFile, AnythingButAnObjectReadsAsEmpty)
{
    test::TempFolder temp;
    const auto file = temp.child ("installed.json");
    // A missing file still gives an object, empty but not null.
    EXPECT_EQ (readJsonObject (file).getDynamicObject ()->getProperties ().size (), 0);
    // Arrays, numbers, null, broken JSON, empty text and a bare string all read as an empty
    // object.
    for (auto* text : { "[1, 2]", "42", "null", "{ broken", "", "\"text\"" })
    {
        put (file, text);
        const auto value = readJsonObject (file);
        // ASSERT stops the test before the next line could dereference a null object.
        ASSERT_NE (value.getDynamicObject (), nullptr) << text;
        EXPECT_EQ (value.getDynamicObject ()->getProperties ().size (), 0) << text;
    }
    put (file, "{\"a\": {\"version\": \"1\"}}");
    EXPECT_EQ (readJsonObject (file)["a"]["version"].toString (), "1");
}

TEST (RegistryFile, WrittenWithCrLfThroughAHiddenTemporaryFile)
{
    test::TempFolder temp;
    const auto file = temp.child ("data/installed.json");
    const auto value = parse (
        utf8 (R"({"foo": {"version": "1.2", "paths": ["C:\\x\\\u00dcber.vst3", "/y\nz"], "launch": "L"}, "bar": {}})"));
    ASSERT_TRUE (writeJsonFile (file, value, true));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString ();
    // The first byte is the brace itself, so no byte-order mark is written.
    EXPECT_EQ (bytes[0], '{'); // no byte-order mark
    EXPECT_GT (text.indexOf ("\r\n"), 0);
    // After every CR LF pair is removed, no lone CR or LF may remain.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1); // every line ends in CR LF
    EXPECT_EQ (juce::JSON::toString (readJsonObject (file), true), juce::JSON::toString (value, true));
    // Only the registry is left in its folder, so the temporary file used for the write is gone.
    EXPECT_EQ (file.getParentDirectory ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Text that already has CR LF is not given a second CR.
    ASSERT_TRUE (replaceWithTextSafely (file, "a\r\nb\nc\rd", true));
    // Only a bare LF gains a CR; a lone CR is left as it is.
    EXPECT_EQ (file.loadFileAsString (), "a\r\nb\r\nc\rd");
    ASSERT_TRUE (writeJsonFile (temp.child ("one-line.json"), value, false));
    // With false the JSON is written with no line breaks at all.
    EXPECT_FALSE (temp.child ("one-line.json").loadFileAsString ().containsAnyOf ("\r\n"));
}

TEST (RegistryFile, AFailedReplacementKeepsTheOldFile)
{
    test::TempFolder temp;
    // The target is a folder with content: the temporary file cannot take its place.
    const auto file = temp.child ("installed.json");
    put (file.getChildFile ("keep.txt"), "keep");
    // Replacing a folder that holds files must fail and report false.
    EXPECT_FALSE (writeJsonFile (file, parse ("{\"a\": 1}"), true));
    EXPECT_EQ (file.getChildFile ("keep.txt").loadFileAsString (), "keep");
    // The temporary file is cleaned up after the failed replacement, leaving only the folder.
    EXPECT_EQ (temp.path ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

//==============================================================================
TEST (ProductNames, NormalForms)
{
    // Names become upper case with only ASCII letters and digits kept; spaces, hyphens, the
    // ampersand and dots drop out, and an empty name stays empty.
    const struct
    {
        const char* name;
        const char* normal;
    } cases[] = {
        { "\xc3\x9c"
          "ber Comp",
            "UBERCOMP" },
        { "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc", "AOUAOU" },
        { "Stra\xc3\x9f"
          "e 9-x",
            "STRAE9X" },
        { "caf\xc3\xa9 & Co.", "CAFCO" },
        { "", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (normaliseProductName (utf8 (c.name)), c.normal) << c.name;
}

TEST (ProductNames, KeysOfAProduct)
{
    // Keys start with the normalised name, then the normalised id when it differs, each only once;
    // the rows for gilded, tidal-eq and kv show further keys that come from name tables looked up
    // by name or id.
    const struct
    {
        const char* id;
        const char* name;
        juce::StringArray keys;
    } cases[] = {
        { "uber-comp",
            "\xc3\x9c"
            "ber Comp",
            { "UBERCOMP", "UEBERCOMP" } },
        { "uber-comp",
            "\xc3\xbc"
            "ber comp",
            { "UBERCOMP" } },
        { "foo-vst", "Foo", { "FOO", "FOOVST" } },
        { "vst", "", { "VST" } },
        { "gilded", "Gilded Comp", { "GILDEDCOMP", "GILDED", "GOLDCOMP", "GILDEDCOMPRESSOR" } },
        { "tidal-eq", "Something Else", { "SOMETHINGELSE", "TIDALEQ", "TIDEEQ" } }, // the row matched by id
        { "kv", "K\xc3\xbchl Verb", { "KUHLVERB", "KV", "COLDROOM", "KUEHLRAUM" } }, // the special pair
        { "kv", "Kuehl Verb", { "KUEHLVERB", "KV", "COLDROOM", "KUEHLRAUM" } },
    };
    for (auto& c : cases)
        EXPECT_EQ (productNameKeys (product (c.id, utf8 (c.name))), c.keys) << c.name;

    // Both spellings of a bundle match.
    const auto keys = productNameKeys (product ("uber-comp",
        utf8 ("\xc3\x9c"
              "ber Comp")));
    // The upper-case spelling and the hyphenated spelling both normalise to a key of the product.
    EXPECT_TRUE (keys.contains (normaliseProductName (utf8 ("\xc3\x9c"
                                                            "BER COMP"))));
    EXPECT_TRUE (keys.contains (normaliseProductName ("Ueber-Comp")));
}

TEST (ProductNames, MakerDataIsComplete)
{
    const auto& names = makerNames ();
    // Fixes the sizes of the maker name tables, so an entry added or lost shows up here.
    EXPECT_EQ (names.formerNames.size (), 15u);
    EXPECT_EQ (names.makerWords.size (), 8);
    // Maker text is matched without regard to case, and a bundle identifier string counts as well.
    EXPECT_TRUE (isMakerBundle ("built by TESSALY music group"));
    EXPECT_TRUE (isMakerBundle ("<string>com.ostrelaudio.drive</string>"));
    EXPECT_FALSE (isMakerBundle ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> ."));
}

//==============================================================================
TEST (BundleMetadata, Versions)
{
    // A 30-character version is too long and is refused.
    const auto longVersion = juce::String::repeatedString ("1", 30);
    const struct
    {
        juce::String metadata;
        const char* version;
    } cases[] = {
        { R"({ "Name": "Foo", "Version": "1.4.2", "Vendor": "Tessaly Sound" })", "1.4.2" },
        { R"({ "Version" : " 2.0.1-beta " })", "2.0.1-beta" },
        { "{ \"Version\": \"" + longVersion + "\" }", "" },
        { "<key>CFBundleShortVersionString</key>\n<string>2.0</string>", "2.0" },
        { "{ \"Version\": \"" + longVersion + "\" }\n<key>CFBundleShortVersionString</key><string>3.1</string>",
            "3.1" },
        { R"({ "Version": "4.0" } <key>CFBundleShortVersionString</key><string>2.0</string>)", "4.0" },
        { "<key>CFBundleShortVersionString</key>", "" },
        { R"({ "version": "1.0" })", "" }, // the key is matched with its case
        { R"(x "Version" 5.5)", "" },
        { "", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (versionFromMetadata (c.metadata), c.version) << c.metadata;
}

TEST (BundleMetadata, FilesInOrderAndWithinTheSizeLimit)
{
    test::TempFolder temp;
    const auto bundle = temp.child ("Foo.lv2");
    put (bundle.getChildFile ("Contents/Resources/moduleinfo.json"), "A");
    put (bundle.getChildFile ("Contents/moduleinfo.json"), "B");
    put (bundle.getChildFile ("Contents/Info.plist"), "C");
    put (bundle.getChildFile ("manifest.ttl"), "M");
    // Metadata files are joined in a fixed order, each followed by a newline; manifest.ttl's
    // content appears twice.
    EXPECT_EQ (readBundleMetadata (bundle), "A\nB\nC\nM\nM\n");

    // A two-million-byte .ttl file is over the size limit and is left out.
    juce::MemoryBlock big (2000000, true);
    bundle.getChildFile ("big.ttl").replaceWithData (big.getData (), big.getSize ());
    EXPECT_EQ (readBundleMetadata (bundle), "A\nB\nC\nM\nM\n");

    put (temp.child ("Single.clap"), "Tessaly Sound");
    // A bundle that is a single file, not a folder, has no metadata to read and so no version.
    EXPECT_EQ (readBundleMetadata (temp.child ("Single.clap")), "");
    EXPECT_EQ (bundleVersion (temp.child ("Single.clap")), "");
}

TEST (BundleMetadata, SearchDepth)
{
    test::TempFolder temp;
    for (auto* path :
        { "A.vst3/Contents/Inner.vst3", "one/B.vst3", "one/two/C.VST3", "one/two/three/D.vst3", "other.txt" })
        temp.child (path).createDirectory ();
    auto found = findBundles (temp.path (), ".vst3");
    found.sort (false);
    // Bundles lie up to two folders down and the extension matches in any case; Inner.vst3 inside
    // a bundle and D.vst3 three folders down are not found.
    EXPECT_EQ (found,
        (juce::StringArray { temp.child ("A.vst3").getFullPathName (), temp.child ("one/B.vst3").getFullPathName (),
            temp.child ("one/two/C.VST3").getFullPathName () }));
    EXPECT_TRUE (findBundles (temp.child ("missing"), ".vst3").isEmpty ());
    // A missing folder or an empty extension finds nothing.
    EXPECT_TRUE (findBundles (temp.path (), "").isEmpty ());
}

//==============================================================================
TEST_F (InstallerFixture, DetectionAddsRecordedAndFoundItems)
{
    const auto recorded = makeBundle (juce::File (folders.vst3).getChildFile ("Foo.vst3"), R"({"Version": "9.9"})");
    const auto launch = temp.child ("Apps/Foo/Foo.exe");
    launch.create ();
    // Backslashes are doubled so Windows paths are valid JSON strings; the record lists one
    // existing path, one that is gone and an empty one.
    writeRegistry (R"({"foo": {"version": "1.0", "paths": [")" + recorded.getFullPathName ().replace ("\\", "\\\\")
        + R"(", ")" + temp.child ("gone.vst3").getFullPathName ().replace ("\\", "\\\\") + R"(", ""], "launch": ")"
        + launch.getFullPathName ().replace ("\\", "\\\\") + R"("}})");

    // Found in another scanned folder, under a matching name and with maker metadata.
    const auto found
        = makeBundle (temp.child ("User/VST3/FOO.vst3"), R"({"Version": "2.0", "Vendor": "Tessaly Sound"})");
    // Same name, but the vendor is not the maker, so it is not counted.
    makeBundle (temp.child ("VST3/sub/Foo.vst3"), R"({"Version": "3.0", "Vendor": "Someone Else"})");
    put (temp.child ("VST3/Foo.clap"), "Tessaly Sound");
    // A maker bundle under another name, which belongs to the bar product only.
    makeBundle (temp.child ("VST3/Bar.vst3"), R"({"Vendor": "Tessaly Sound"})");

    const auto state = installer->detectInstalled (product ("foo", "Foo"));
    // Recorded paths that still exist come first, then bundles found by name and maker; the
    // recorded bundle, also reachable from a scan folder, appears once.
    EXPECT_EQ (state.paths, (juce::StringArray { recorded.getFullPathName (), found.getFullPathName () }));
    EXPECT_EQ (state.version, "1.0"); // the registry's version wins
    EXPECT_EQ (state.launch, launch.getFullPathName ());

    // Without a record, the first found bundle tells the version.
    const auto unrecorded = installer->detectInstalled (product ("bar", "Bar"));
    EXPECT_EQ (unrecorded.paths, juce::StringArray { temp.child ("VST3/Bar.vst3").getFullPathName () });
    // Bar.vst3's metadata has no Version, so no version is known.
    EXPECT_EQ (unrecorded.version, "");
}

TEST_F (InstallerFixture, VanishedItemsMeanNotInstalled)
{
    writeRegistry (R"({"foo": {"version": "1.0", "paths": [")"
        + temp.child ("gone.vst3").getFullPathName ().replace ("\\", "\\\\") + R"("], "launch": "x"}})");
    const auto state = installer->detectInstalled (product ("foo", "Foo"));
    // When no recorded path exists any more, the version and launch are cleared too, not just the
    // paths.
    EXPECT_TRUE (state.paths.isEmpty ());
    EXPECT_EQ (state.version, "");
    EXPECT_EQ (state.launch, "");

    // A registry that is not an object reads as empty, so nothing is installed.
    writeRegistry ("[1]");
    EXPECT_TRUE (installer->detectInstalled (product ("foo", "Foo")).paths.isEmpty ());
}

TEST_F (InstallerFixture, ProjectStateIsTheProjectFileAlone)
{
    auto project = product ("song", "Song");
    project.kind = "project";
    project.platformDownloads["windows"] = { "Song.ZDP", "https://example.invalid/Song.ZDP", {} };
    // The registry points at an existing folder, but a project's state ignores recorded paths.
    writeRegistry (R"({"song": {"version": "1.0", "paths": [")"
        + temp.child ("data").getFullPathName ().replace ("\\", "\\\\") + R"("]}})");

    EXPECT_TRUE (installer->detectInstalled (project).paths.isEmpty ());
    temp.child ("Projects/Song.ZDP").create ();
    // Once the project file exists it is both the only path and the launch target, with no
    // version.
    const auto state = installer->detectInstalled (project);
    EXPECT_EQ (state.paths, juce::StringArray { temp.child ("Projects/Song.ZDP").getFullPathName () });
    EXPECT_EQ (state.launch, temp.child ("Projects/Song.ZDP").getFullPathName ());
    EXPECT_EQ (state.version, "");

    for (auto* name : { "Song.zdp.txt", "sub/Song.zdp", "a:b.zdp", "CON.zdp", "" })
    {
        project.platformDownloads["windows"].fileName = name;
        // Paths, drive-style colons, reserved device names and an empty name give no project path.
        EXPECT_EQ (installer->projectFilePath (project), "") << name;
    }
}

TEST_F (InstallerFixture, MigrationMovesEntriesOfFormerIds)
{
    // Covers a simple move, a new id that already has an entry, and several former ids of which
    // only some exist.
    writeRegistry (R"({"old-a": {"version": "1"}, "b": {"version": "2"}, "old-b": {"version": "old"},
                      "c1": {"version": "c1"}, "c2": {"version": "c2"}, "keep": {"version": "k"}})");
    installer->migrateInstalledIds ({ product ("a", "A", { "old-a" }), product ("b", "B", { "old-b" }),
        product ("c", "C", { "missing", "c2", "c1" }) });

    const auto registry = installer->loadInstalled ();
    const auto& entries = registry.getDynamicObject ()->getProperties ();
    EXPECT_EQ (registry["a"]["version"].toString (), "1");
    EXPECT_FALSE (entries.contains ("old-a"));
    // When the new id already exists the former entry is left alone rather than overwriting it.
    EXPECT_EQ (registry["b"]["version"].toString (), "2"); // both present: untouched
    EXPECT_EQ (registry["old-b"]["version"].toString (), "old");
    // The former ids are tried in listed order, so c2 is moved and c1 stays.
    EXPECT_EQ (registry["c"]["version"].toString (), "c2"); // the first former id listed that has an entry
    EXPECT_EQ (registry["c1"]["version"].toString (), "c1");
    EXPECT_FALSE (entries.contains ("c2"));
    EXPECT_EQ (registry["keep"]["version"].toString (), "k");
    // A migration that moved something rewrites the file with CR LF line ends.
    EXPECT_TRUE (registryText ().contains ("\r\n"));

    // Nothing to move: the file is not written.
    writeRegistry ("{ \"x\" : 1 }");
    installer->migrateInstalledIds ({ product ("a", "A", { "old-a" }) });
    // Byte-for-byte the same text shows the file was not written when nothing moved.
    EXPECT_EQ (registryText (), "{ \"x\" : 1 }");
}
