/*
 * Tests the installer's single steps against real files in a temporary folder: SHA-256 digests and
 * checksum checks, unpacking zip and gzip tar packages, finding installable items and a launch
 * program, moving and tidying folders, timestamps, the themes folder and project file names. Each
 * test builds its own files with the shared helpers and archive fixtures, calls one step, and
 * compares the returned text or what is left on disk. Cases that need the system tar program skip
 * themselves when it is absent. Most steps return a sentence for the user, so an empty string
 * means success and the exact wording is itself checked.
 */
#include "install/Archive.h"
#include "install/Installer.h"
#include "platform/Digest.h"
#include "platform/FileChecks.h"
#include "platform/Platform.h"
#include "tests/install/ArchiveFixtures.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

using namespace t0rv4;
using test::ArchiveEntry;
using test::put;

namespace
{
// Exact sentences the checksum step returns; a malformed expected digest and a wrong one must give
// different messages.
const juce::String invalidChecksum ("The server provided an invalid SHA-256 checksum.");
const juce::String mismatch ("The download checksum did not match. The package was not installed.");

// Gzip tar packages are unpacked through the system tar program, so tests that need it ask here
// first and skip or shrink when it is missing.
bool tarAvailable ()
{
    return platform::systemProgram ("tar").existsAsFile ();
}

// Lists every file and folder below a folder as sorted relative paths, so a whole tree can be
// compared as one joined string.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    // Recursive, and symbolic links are not followed, so a link inside the tree is listed but
    // never walked into.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        names.add (entry.getFile ().getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    // A case-sensitive sort gives a fixed order for the joined comparisons.
    names.sort (false);
    return names;
}
} // namespace

//==============================================================================
TEST (FileDigest, EqualsJuceSha256AcrossBlockBoundaries)
{
    test::TempFolder temp;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (7);
    // Sizes sit around SHA-256's 64-byte blocks: 55 bytes still fit one block with the padding and
    // length, 56 need a second, 64 fills a block exactly, and the two sizes near one mebibyte
    // cross many blocks and any read-buffer boundary.
    for (const auto size : { 0, 1, 55, 56, 64, 1000, (1 << 20) - 1, (1 << 20) + 3 })
    {
        juce::MemoryBlock data ((size_t) size);
        random.fillBitsRandomly (data.getData (), data.getSize ());
        const auto file = temp.child ("data-" + juce::String (size));
        file.replaceWithData (data.getData (), data.getSize ());
        // For zero bytes JUCE's replaceWithData deletes the file instead of writing it, so
        // create() makes sure the empty file exists to be hashed.
        file.create ();
        EXPECT_EQ (platform::sha256OfFile (file), juce::SHA256 (data).toHexString ().removeCharacters (" "))
            << size;
    }
    // A file that cannot be read gives an empty digest rather than the digest of nothing.
    EXPECT_EQ (platform::sha256OfFile (temp.child ("missing")), "");
}

TEST (Checksum, Table)
{
    test::TempFolder temp;
    const auto file = temp.child ("package.zip");
    file.replaceWithText ("package");
    // Hashes the file's contents; JUCE spaces its hex output, so the spaces are removed to match a
    // plain 64-digit digest.
    const auto real = juce::SHA256 (file).toHexString ().removeCharacters (" ");

    // Shows that case is ignored, that a wrong length or a non-hex character is a malformed
    // checksum, and that a well-formed digest that differs gives the mismatch sentence.
    const struct
    {
        juce::String expected;
        juce::String result;
    } cases[] = {
        { "", "" },
        { real, "" },
        { real.toUpperCase (), "" },
        { real.substring (1), invalidChecksum },
        { real + "0", invalidChecksum },
        { real.substring (1) + "g", invalidChecksum },
        { juce::String::repeatedString ("0", 64), mismatch },
    };
    for (auto& c : cases)
        EXPECT_EQ (verifyChecksum (file, c.expected), c.result) << c.expected;
    // A missing package with a well-formed expected digest reports a mismatch, not a malformed
    // checksum.
    EXPECT_EQ (verifyChecksum (temp.child ("missing.zip"), real), mismatch);
}

//==============================================================================
TEST (Unpack, ZipInProcess)
{
    test::TempFolder temp;
    // The upper-case extension shows that zip packages are recognised whatever the case.
    const auto archive = temp.child ("Pack.ZIP");
    test::writeZip (archive,
        { { "Foo.vst3/", {}, '5' }, { "Foo.vst3/Contents/x.txt", "x" }, { "README.txt", "read me" } });

    const auto destination = temp.child ("work/x");
    // An older README.txt already in the destination must be replaced by the packaged one.
    put (destination.getChildFile ("README.txt"), "old");
    EXPECT_EQ (unpackArchive (archive, destination), "");
    EXPECT_EQ (filesBelow (destination).joinIntoString ("|"), "Foo.vst3|Foo.vst3/Contents|Foo.vst3/Contents/x.txt|README.txt");
    EXPECT_EQ (destination.getChildFile ("README.txt").loadFileAsString (), "read me");
}

TEST (Unpack, GzipTarThroughTar)
{
    if (!tarAvailable ())
        GTEST_SKIP () << "no tar on this system";

    test::TempFolder temp;
    // Both gzip tar extensions are accepted, with case ignored.
    for (auto name : { "Pack.tgz", "Pack.tar.gz", "Pack.TGZ" })
    {
        const auto archive = temp.child (name);
        test::writeTarGz (archive, { { "Foo.vst3", {}, '5' }, { "Foo.vst3/Contents/x.txt", "x" } });
        const auto destination = temp.child (juce::String (name) + "-x");
        EXPECT_EQ (unpackArchive (archive, destination), "") << name;
        EXPECT_EQ (destination.getChildFile ("Foo.vst3/Contents/x.txt").loadFileAsString (), "x") << name;
        // Unpacking must leave the package where it is, under its own name.
        EXPECT_TRUE (archive.existsAsFile ()) << "the package keeps its name";
    }
}

TEST (Unpack, DamagedAndUnknownPackages)
{
    test::TempFolder temp;
    const auto corruptZip = temp.child ("Pack.zip");
    corruptZip.replaceWithText ("no zip at all");
    // Any text that is not a zip gets this fixed sentence, not a crash or a half-filled folder.
    EXPECT_EQ (unpackArchive (corruptZip, temp.child ("a")), "The download is not a zip that can be opened.");

    const auto rar = temp.child ("Pack.rar");
    rar.replaceWithText ("rar");
    // An extension the code does not know is refused by name before anything is read.
    EXPECT_EQ (unpackArchive (rar, temp.child ("b")), "Unknown kind of download: Pack.rar");

    if (tarAvailable ())
    {
        const auto corruptTar = temp.child ("Pack.tar.gz");
        corruptTar.replaceWithText ("no gzip at all");
        // Only a non-empty failure is required here, since the wording comes from tar's own
        // failure.
        EXPECT_NE (unpackArchive (corruptTar, temp.child ("c")), "");
        // A failed tar unpack leaves no files behind in the destination.
        EXPECT_EQ (temp.child ("c").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (Unpack, RefusesEntriesThatLeaveTheFolderOrAreLinks)
{
    // Each row holds one bad entry, whether zip and tar can carry it, and the sentence the refusal
    // must start with. Paths with "..", a three-dot segment, an absolute path or a drive letter
    // must count as leaving the folder; the flags '2', '1' and '6' are the ustar type codes for a
    // symbolic link, a hard link and a FIFO.
    const struct
    {
        ArchiveEntry entry;
        bool zip;
        bool tar;
        const char* sentenceStart;
    } cases[] = {
        { { "../evil.txt", "evil" }, true, true, "The download holds an entry that leads outside its folder: " },
        { { "a/../../evil.txt", "evil" }, true, true, "The download holds an entry that leads outside its folder: " },
        { { "a/.../evil.txt", "evil" }, true, true, "The download holds an entry that leads outside its folder: " },
        { { "/tmp/tq-evil.txt", "evil" }, true, true, "The download holds an entry that leads outside its folder: " },
        { { "C:/evil.txt", "evil" }, true, true, "The download holds an entry that leads outside its folder: " },
        { { "link", "/tmp", '2' }, true, true, "The download holds a link or a special file: " },
        { { "hard", "Foo.txt", '1' }, false, true, "The download holds a link or a special file: " },
        { { "pipe", {}, '6' }, false, true, "The download holds a link or a special file: " },
    };

    test::TempFolder temp;
    int n = 0;
    for (auto& c : cases)
        for (auto zip : { true, false })
        {
            // Hard links and pipes are written only to tar, and tar cases need the tar program.
            if ((zip && !c.zip) || (!zip && (!c.tar || !tarAvailable ())))
                continue;
            // A fresh numbered folder per run, so files left by one case cannot affect the next.
            const auto folder = temp.child (juce::String (++n));
            const auto archive = folder.getChildFile (zip ? "Pack.zip" : "Pack.tar.gz");
            // The bad entry sits between two good ones; since nothing at all may be written, every
            // entry has to be checked before the first is extracted.
            const std::vector<ArchiveEntry> entries { { "Foo.txt", "foo" }, c.entry, { "Last.txt", "last" } };
            zip ? test::writeZip (archive, entries) : test::writeTarGz (archive, entries);

            const auto destination = folder.getChildFile ("work/x");
            const auto result = unpackArchive (archive, destination);
            EXPECT_TRUE (result.startsWith (c.sentenceStart)) << c.entry.name << (zip ? " zip: " : " tar: ") << result;
            EXPECT_EQ (filesBelow (destination).size (), 0) << c.entry.name << " nothing is written";
            EXPECT_FALSE (folder.getChildFile ("work/evil.txt").exists ());
            // The absolute-path entry must not reach the real /tmp either.
            EXPECT_FALSE (juce::File ("/tmp/tq-evil.txt").exists ());
        }
}

TEST (Unpack, ALinkInTheFolderFailsTheUnpack)
{
    test::TempFolder temp;
    const auto archive = temp.child ("Pack.zip");
    test::writeZip (archive, { { "Foo.txt", "foo" } });
    const auto destination = temp.child ("x");
    destination.createDirectory ();
    // The link points back up at the temporary root; where links cannot be made, as on Windows
    // without the right, the test is skipped.
    if (!temp.path ().createSymbolicLink (destination.getChildFile ("up"), true))
        GTEST_SKIP () << "no symbolic links here";

    // An existing link inside the destination fails the unpack by its name, even though the
    // package holds no link.
    EXPECT_EQ (unpackArchive (archive, destination), "The download holds a link or a special file: up");
}

//==============================================================================
TEST (CollectItems, NamesKindsAndDepth)
{
    test::TempFolder temp;
    const auto root = temp.child ("x");
    put (root.getChildFile ("__MACOSX/Hidden.vst3/a"), "a");
    put (root.getChildFile (".Dot.vst3/a"), "a");
    put (root.getChildFile ("Foo.vst3/Contents/Bar.clap"), "bar");
    put (root.getChildFile ("CLAP/Foo.CLAP"), "clap");
    put (root.getChildFile ("Studio/Foo.plugin"), "plugin");
    put (root.getChildFile ("AAX/Foo.aaxplugin/Contents/x"), "aax");
    put (root.getChildFile ("1/2/3/4/5/6/Deep.vst3/x"), "seven levels down");
    put (root.getChildFile ("1/2/3/4/5/6/7/Deeper.vst3/x"), "eight levels down");

    // Only VST3, CLAP and Studio folders are set, so the AAX bundle is not collected.
    InstallPaths paths;
    paths.vst3 = temp.child ("VST3").getFullPathName ();
    paths.clap = temp.child ("CLAP").getFullPathName ();
    paths.studio = temp.child ("Studio").getFullPathName ();

    std::vector<InstallItem> items;
    // The last argument is the starting depth of the recursive search.
    collectInstallItems (root, paths.kindsWithFolder (), items, 0);
    juce::StringArray found;
    for (auto& item : items)
        found.add (labelForKind (item.kind) + " " + juce::File (item.path).getRelativePathFrom (root).replaceCharacter ('\\', '/'));
    found.sort (false);
    // __MACOSX and dot-prefixed folders are skipped, the CLAP extension matches in upper case,
    // Bar.clap inside Foo.vst3 is not listed because the search does not enter a found bundle, and
    // Deep.vst3 is found while Deeper.vst3, one level further down, is not.
    EXPECT_EQ (found.joinIntoString ("|"),
        "CLAP CLAP/Foo.CLAP|STUDIO Studio/Foo.plugin|VST3 1/2/3/4/5/6/Deep.vst3|VST3 Foo.vst3");

    items.clear ();
    // A folder that does not exist yields no items.
    collectInstallItems (temp.child ("__MACOSX-only"), paths.kindsWithFolder (), items, 0);
    EXPECT_TRUE (items.empty ());
}

TEST (LaunchProgram, NamedLikeTheProductElseTheFirst)
{
    test::TempFolder temp;
    const auto root = temp.child ("x");
    put (root.getChildFile ("__MACOSX/Tessaly Studio.exe"), "mac");
    put (root.getChildFile ("App/bin/Helper.exe"), "helper");
    put (root.getChildFile ("App/bin/tessaly-studio.EXE"), "studio");
    put (root.getChildFile ("App/readme.txt"), "r");

    // The name match ignores case, spaces and hyphens, and the exact-named copy under __MACOSX is
    // not chosen.
    EXPECT_EQ (findLaunchExecutable (root, "Tessaly Studio").getFileName (), "tessaly-studio.EXE");
    // With no program named like the product, an executable from App/bin is returned; only its
    // folder is checked, because which one comes first is not pinned.
    EXPECT_EQ (findLaunchExecutable (root, "Other").getParentDirectory (), root.getChildFile ("App/bin"));
    // A search that starts inside __MACOSX still finds nothing, and a missing folder gives an
    // empty File.
    EXPECT_EQ (findLaunchExecutable (root.getChildFile ("__MACOSX"), "Tessaly Studio"), juce::File ());
    EXPECT_EQ (findLaunchExecutable (temp.child ("empty"), "Tessaly Studio"), juce::File ());
}

TEST (MoveContents, MovesEveryChildAndReplacesFiles)
{
    test::TempFolder temp;
    put (temp.child ("from/a.txt"), "new a");
    put (temp.child ("from/sub/b.txt"), "b");
    put (temp.child ("to/a.txt"), "old a");
    put (temp.child ("to/keep.txt"), "keep");

    // Existing files in the target are overwritten, unrelated ones stay, and subfolders come along
    // with their contents.
    EXPECT_TRUE (moveFolderContents (temp.child ("from"), temp.child ("to")));
    EXPECT_EQ (filesBelow (temp.child ("to")).joinIntoString ("|"), "a.txt|keep.txt|sub|sub/b.txt");
    EXPECT_EQ (temp.child ("to/a.txt").loadFileAsString (), "new a");
    // The source ends with nothing in it.
    EXPECT_EQ (temp.child ("from").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A folder is removed only when it lies inside an install or scan folder and holds nothing but
// readme-style files or .DS_Store.
TEST (EmptiedParent, OnlyReadMeFoldersInsideTheInstallFolders)
{
    test::TempFolder temp;
    InstallPaths paths;
    paths.vst3 = temp.child ("VST3").getFullPathName ();
    paths.apps = temp.child ("Apps").getFullPathName ();
    paths.scanFolders.add (temp.child ("Scan").getFullPathName ());

    put (temp.child ("VST3/Readmes/README.txt"), "r");
    put (temp.child ("VST3/Readmes/readme-de.txt"), "r");
    put (temp.child ("VST3/Readmes/.DS_Store"), "d");
    put (temp.child ("VST3/Other/notes.txt"), "n");
    put (temp.child ("Scan/Empty/README"), "r");
    put (temp.child ("Elsewhere/README.txt"), "r");
    put (temp.child ("VST3/README.txt"), "r");

    // Readmes is removed before VST3 is tried; VST3 still holds Other and its own README, and "."
    // is the temporary root, which lies outside every install folder.
    for (auto* folder : { "VST3/Readmes", "VST3/Other", "Scan/Empty", "Elsewhere", "VST3", "." })
        removeEmptiedParent (temp.child (folder), paths);

    EXPECT_FALSE (temp.child ("VST3/Readmes").exists ());
    EXPECT_FALSE (temp.child ("Scan/Empty").exists ());
    EXPECT_TRUE (temp.child ("VST3/Other/notes.txt").existsAsFile ());
    // Readme-only, but outside the install folders, so it stays.
    EXPECT_TRUE (temp.child ("Elsewhere/README.txt").existsAsFile ());
    EXPECT_TRUE (temp.child ("VST3/README.txt").existsAsFile ());
}

//==============================================================================
TEST (InstallRecord, TimeInIso8601WithItsOffset)
{
    // JUCE months count from zero, so the month argument 2 appears as 03 in the text; false means
    // local time.
    const auto now = juce::Time (2025, 2, 7, 9, 5, 3, 42, false);
    const auto text = isoTimestamp (now);
    EXPECT_TRUE (text.matchesWildcard ("2025-03-07T09:05:03.042*", false)) << text;
    // The 23 characters of date, time and milliseconds come first, so the zone offset starts at
    // index 23.
    const auto offset = text.substring (23);
    // The offset form depends on the machine's time zone, so any of these shapes is accepted.
    EXPECT_TRUE (offset == "Z" || offset.matchesWildcard ("[+-]??:??", false) || offset.length () == 6) << text;
    // Parsing the text back must give the same instant to the millisecond.
    EXPECT_EQ (juce::Time::fromISO8601 (text).toMilliseconds (), now.toMilliseconds ()) << text;
}

TEST (ThemesFolder, FromTheEnvironmentElseDocuments)
{
    test::TempFolder temp;
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", temp.child ("themes").getFullPathName ());
    EXPECT_EQ (sharedThemesFolder (), temp.child ("themes"));

    // An empty value counts as unset and falls back to the fixed subfolder below Documents.
    test::setEnvironmentVariable ("TESSALY_THEME_DIR", {});
    EXPECT_EQ (sharedThemesFolder (),
        platform::specialFolder (platform::Folder::documents).getChildFile ("Tessaly Studio/Themes"));
}

TEST (ProjectFile, NameRules)
{
    test::TempFolder temp;
    // Only the data and project folders matter here; the install paths and the storage folder are
    // left empty.
    Installer installer (temp.child ("data").getFullPathName (), {}, temp.child ("Projects").getFullPathName (), {});
    // 130 letters plus the extension give a 134-character name, which must be refused.
    const auto longName = juce::String::repeatedString ("a", 130) + ".zdp";
    const struct
    {
        juce::String fileName;
        bool valid;
    } cases[] = {
        { "Song.zdp", true },
        { "Song.ZDP", true },
        { "Song.zdp.txt", false },
        { "sub/Song.zdp", false },
        { "sub\\Song.zdp", false },
        { "C:Song.zdp", false },
        { "CON.zdp", false },
        { "Song?.zdp", false },
        { longName, false },
    };
    // Valid names must keep the .zdp extension in any case and hold no folder separator, drive
    // prefix, reserved device name or '?'.
    for (auto& c : cases)
    {
        CatalogProduct product;
        product.kind = "project";
        // File name, download URL and an empty third field, stored under this build's platform
        // key.
        product.platformDownloads[platformKey] = { c.fileName, "http://localhost/p.zdp", {} };
        const auto path = installer.projectFilePath (product);
        EXPECT_EQ (path.isNotEmpty (), c.valid) << c.fileName;
        if (c.valid)
        {
            // An accepted name is placed directly in the Projects folder.
            EXPECT_EQ (juce::File (path), temp.child ("Projects").getChildFile (c.fileName));
        }
    }
}

TEST (ExclusiveCreate, NeverOpensWhatIsThere)
{
    test::TempFolder temp;
    const auto file = temp.child ("Song.zdp");
    // Creates the file only when nothing is at the path yet.
    EXPECT_TRUE (platform::createNewFile (file));
    EXPECT_TRUE (file.existsAsFile ());
    file.replaceWithText ("the user's");
    // An existing file is refused and left exactly as it was, not truncated.
    EXPECT_FALSE (platform::createNewFile (file));
    EXPECT_EQ (file.loadFileAsString (), "the user's");
    temp.child ("folder").createDirectory ();
    // A folder at the path is refused too.
    EXPECT_FALSE (platform::createNewFile (temp.child ("folder")));
}
