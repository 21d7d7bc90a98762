/*
 * Unit tests for project file rules and the local project index. The first group checks which
 * files count as projects by ending, size and header bytes, how a free name is found across the
 * projects and storage folders, and how web storage ids and names map to local files. The second
 * group reads and appends the index JSON and merges its entries into a catalogue as local
 * products. Large test files stay sparse so no real bytes are written.
 */
#include "install/ProjectFiles.h"
#include "install/ProjectIndex.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;

namespace
{
// A 22-byte header whose length is given explicitly because the text holds zero bytes. Tests below
// alter it at offsets 0, 4 and 14.
const std::string projectHeader ("FLhd\x06\x00\x00\x00"
                                 "abcdef"
                                 "FLdt"
                                 "xxxx",
    22);

// Overwrites bytes at an offset in a copy of the header, keeping its length.
std::string withBytes (std::string header, size_t at, const std::string& bytes)
{
    return header.replace (at, bytes.size (), bytes);
}

// A file of the given size that begins with the header bytes; the rest stays sparse.
juce::File projectOfSize (const juce::File& file, const std::string& header, juce::int64 size)
{
    file.getParentDirectory ().createDirectory ();
    // Deleted first because a FileOutputStream on an existing file writes at its end.
    file.deleteFile ();
    juce::FileOutputStream out (file);
    // A size below the header length cuts the header short, as in the 21-byte case.
    const auto length = juce::jmin ((juce::int64)header.size (), size);
    out.write (header.data (), (size_t)length);
    if (size > length)
    {
        // Writing one byte at the last position sets the file's size without writing the gap.
        out.setPosition (size - 1);
        out.writeByte (0);
    }
    return file;
}

juce::var entry (const juce::String& id, const juce::String& name, const juce::String& filename,
    const juce::String& sha256 = juce::String::repeatedString ("A", 64))
{
    // Builds an index entry with a fixed date; the default checksum is 64 upper-case A characters.
    return LocalProject { id, name, filename, sha256, "2025-01-15T12:00:00.000Z" }.toVar ();
}
} // namespace

TEST (ProjectFileRules, WhichFilesAreAccepted)
{
    test::TempFolder temp;
    struct Case
    {
        const char* name;
        std::string header;
        juce::int64 size;
        ProjectFileCheck expected;
    };
    // A file is accepted only with a .zdp ending in any case and a size from 22 bytes up to
    // largestProjectFile inclusive; a wrong size or ending gives notValid. A changed byte at
    // offset 0, 4 or 14 gives notProject instead.
    const Case cases[] = {
        { "a.zdp", projectHeader, 21, ProjectFileCheck::notValid },
        { "b.zdp", projectHeader, 22, ProjectFileCheck::accepted },
        { "c.zdp", projectHeader, largestProjectFile, ProjectFileCheck::accepted },
        { "d.zdp", projectHeader, largestProjectFile + 1, ProjectFileCheck::notValid },
        { "Song.ZDP", projectHeader, 40, ProjectFileCheck::accepted },
        { "e.txt", projectHeader, 40, ProjectFileCheck::notValid },
        { "f.zdp", withBytes (projectHeader, 0, "FLhx"), 40, ProjectFileCheck::notProject },
        { "g.zdp", withBytes (projectHeader, 4, "\x07"), 40, ProjectFileCheck::notProject },
        { "h.zdp", withBytes (projectHeader, 14, "FLdT"), 40, ProjectFileCheck::notProject },
    };
    for (const auto& c : cases)
        EXPECT_EQ (checkProjectFile (projectOfSize (temp.child (c.name), c.header, c.size)), c.expected) << c.name;

    // A folder with the right ending and a missing file are both notValid.
    temp.child ("folder.zdp").createDirectory ();
    EXPECT_EQ (checkProjectFile (temp.child ("folder.zdp")), ProjectFileCheck::notValid);
    EXPECT_EQ (checkProjectFile (temp.child ("missing.zdp")), ProjectFileCheck::notValid);
}

TEST (ProjectFileRules, AnAddedFileGetsANameFreeInBothFolders)
{
    test::TempFolder temp;
    const auto projects = temp.child ("Projects");
    const auto storage = temp.child ("Storage");
    projects.createDirectory ();
    storage.createDirectory ();

    // The ending is lower-cased, and with no clash the name is kept.
    EXPECT_EQ (freeProjectTarget (projects, storage, "Song.ZDP"), projects.getChildFile ("Song.zdp"));
    put (projects.getChildFile ("Song.zdp"), "1");
    // On a clash, a number from 2 up is put before the ending.
    EXPECT_EQ (freeProjectTarget (projects, storage, "Song.ZDP"), projects.getChildFile ("Song2.zdp"));
    put (storage.getChildFile ("Song2.zdp"), "only in storage");
    // A name taken only in storage still counts as taken, so both folders end up with the same
    // name.
    EXPECT_EQ (freeProjectTarget (projects, storage, "Song.ZDP"), projects.getChildFile ("Song3.zdp"));

    put (storage.getChildFile ("Take 1.zdp"), "1");
    // A name ending in a digit gets "_2", so the new number does not run into the old one.
    EXPECT_EQ (freeProjectTarget (projects, storage, "Take 1.zdp"), projects.getChildFile ("Take 1_2.zdp"));
    put (projects.getChildFile ("Mix (3).zdp"), "3");
    // A number in parentheses at the end is raised in place: (3) becomes (4).
    EXPECT_EQ (freeProjectTarget (projects, storage, "Mix (3).zdp"), projects.getChildFile ("Mix (4).zdp"));
}

TEST (ProjectFileRules, LocalNamesOfWebStorageFiles)
{
    const juce::String id ("0123456789abcdef");
    const auto longName = juce::String::repeatedString ("n", 100);
    struct Case
    {
        juce::var name;
        juce::String expected;
    };
    // A missing name gives a default title. The ending is dropped and .zdp re-added in lower case,
    // '/', ':' and '?' are removed, and long names are cut to 90 characters. A number becomes its
    // text, and the id is added in brackets.
    const Case cases[] = {
        { juce::var (), "Tessaly Studio Project [0123456789abcdef].zdp" },
        { "Mix", "Mix [0123456789abcdef].zdp" },
        { "Mix.ZDP", "Mix [0123456789abcdef].zdp" },
        { "a/b:c?.zdp", "abc [0123456789abcdef].zdp" },
        { longName, longName.substring (0, 90) + " [0123456789abcdef].zdp" },
        { 42, "42 [0123456789abcdef].zdp" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (storageLocalName (c.name, id), c.expected) << c.name.toString ();

    // An id is 16 lower-case hex digits, and a checksum 64 lower-case hex digits.
    EXPECT_TRUE (isStorageId (id));
    EXPECT_FALSE (isStorageId ("0123456789ABCDEF"));
    EXPECT_FALSE (isStorageId ("0123456789abcde"));
    EXPECT_TRUE (isStorageChecksum (juce::String::repeatedString ("0f", 32)));
    EXPECT_FALSE (isStorageChecksum (juce::String::repeatedString ("0f", 32).substring (1)));
    EXPECT_FALSE (isStorageChecksum (juce::String::repeatedString ("0F", 32)));

    const auto stored = juce::File::getCurrentWorkingDirectory ().getChildFile ("Mix [0123456789abcdef].zdp");
    // Downloads go to a hidden file beside the final one, so an unfinished file never has the
    // final name.
    EXPECT_TRUE (storageDownloadFile (stored).getFileName ().startsWithChar ('.'));
    EXPECT_EQ (storageDownloadFile (stored).getParentDirectory (), stored.getParentDirectory ());
}

//==============================================================================
TEST (ProjectIndexRules, RecordedEntriesOnOneLine)
{
    test::TempFolder temp;
    // The index has a fixed name in the data folder, and a missing file reads as no entries.
    const auto index = projectIndexFile (temp.path ());
    EXPECT_EQ (index.getFileName (), "local-projects.json");
    EXPECT_TRUE (readProjectIndex (index).isEmpty ());

    // Text that is not JSON, a top-level array, and a projects field that is not an array each
    // read as no entries.
    for (auto* damaged : { "not json", "[1,2]", "{\"projects\":{}}" })
    {
        put (index, damaged);
        EXPECT_TRUE (readProjectIndex (index).isEmpty ()) << damaged;
    }

    // The reader keeps every item of the projects array, even the number 7; the other key is
    // dropped when the index is written.
    put (index, R"({"projects":[{"sha256":"AB"}, 7],"other":1})");
    const auto file = temp.child ("Projects/Song.zdp");
    put (file, "song");
    // A checksum given in upper case is stored in lower case, the name is the file name without
    // its ending, and the id is a storage id.
    const auto project
        = makeLocalProject (file, juce::String::repeatedString ("C", 64), juce::Time (2025, 0, 15, 12, 0));
    EXPECT_TRUE (isStorageId (project.id));
    EXPECT_EQ (project.name, "Song");
    EXPECT_EQ (project.filename, "Song.zdp");
    EXPECT_EQ (project.sha256, juce::String::repeatedString ("c", 64));
    EXPECT_TRUE (project.date.startsWith ("2025-01-15T12:00:00.000")) << project.date;
    // The same file and checksum at another time give a different id, so the id does not come from
    // file and checksum alone.
    EXPECT_NE (makeLocalProject (file, project.sha256, juce::Time ()).id, project.id);

    // Writes the entries read so far plus the new one.
    ASSERT_TRUE (appendToProjectIndex (index, readProjectIndex (index), project));
    const auto text = index.loadFileAsString ();
    // The whole index is written as a single line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("{\"projects\": [")) << text;
    EXPECT_FALSE (text.contains ("other"));
    EXPECT_TRUE (text.contains (
        "{\"id\": \"" + project.id + "\", \"name\": \"Song\", \"filename\": \"Song.zdp\", \"sha256\": \"cccc"));

    const auto entries = readProjectIndex (index);
    ASSERT_EQ (entries.size (), 3);
    // Checksums match regardless of case: the recorded "AB" matches "ab", and 64 upper-case C
    // characters match the new entry.
    EXPECT_TRUE (isRecordedContent (entries, "ab"));
    EXPECT_TRUE (isRecordedContent (entries, juce::String::repeatedString ("C", 64)));
    EXPECT_FALSE (isRecordedContent (entries, juce::String::repeatedString ("d", 64)));
}

TEST (ProjectIndexRules, MergeMakesOneProductPerUsableEntry)
{
    test::TempFolder temp;
    const auto projects = temp.child ("Projects");
    for (auto* name : { "Song.zdp", "Other.zdp", "a.txt", "Beat.zdp" })
        put (projects.getChildFile (name), name);

    Catalog catalogue;
    // A catalogue product already holding one entry's id suffix blocks that entry.
    catalogue.products.push_back ({});
    catalogue.products.back ().id = "local-project-00000000000000ff";

    // Ids are lower-cased and names trimmed. The merge drops the second entry with the same id
    // after lower-casing, a short id, a file name with a colon, a non-.zdp file, and a blank name.
    // It also drops a file missing from the projects folder, an id already in the catalogue and a
    // non-object. Only Song and Beat remain.
    const juce::Array<juce::var> entries {
        entry ("ABCDEF0123456789", " Song ", "Song.zdp"),
        entry ("abcdef0123456789", "Second of the id", "Other.zdp"),
        entry ("0123456789abcde", "Short id", "Other.zdp"),
        entry ("1111111111111111", "Colon", "C:Other.zdp"),
        entry ("2222222222222222", "Text", "a.txt"),
        entry ("3333333333333333", "   ", "Other.zdp"),
        entry ("4444444444444444", "Gone", "Gone.zdp"),
        entry ("00000000000000ff", "In the catalogue", "Other.zdp"),
        entry ("5555555555555555", "Beat", "Beat.zdp"),
        juce::var ("not an object"),
    };
    mergeProjectIndex (catalogue, entries, projects);

    ASSERT_EQ (catalogue.products.size (), 3u);
    // New products follow the catalogue's own, in entry order.
    const auto& song = catalogue.products[1];
    EXPECT_EQ (song.id, "local-project-abcdef0123456789");
    EXPECT_EQ (song.name, "Song");
    EXPECT_EQ (song.description, "Saved in your Tessaly Quillon project library.");
    EXPECT_EQ (song.date, "2025-01-15T12:00:00.000Z");
    EXPECT_EQ (song.kind, "project");
    EXPECT_EQ (song.category, "project");
    EXPECT_EQ (song.tags, juce::StringArray ({ "TESSALY STUDIO", ".ZDP" }));
    // Every platform gets the same download, with no URL and the checksum lower-cased.
    for (auto* platform : { "windows", "mac", "linux" })
    {
        const auto download = song.downloadFor (platform);
        EXPECT_EQ (download.fileName, "Song.zdp");
        EXPECT_TRUE (download.url.isEmpty ());
        EXPECT_EQ (download.sha256, juce::String::repeatedString ("a", 64));
    }
    EXPECT_EQ (catalogue.products[2].id, "local-project-5555555555555555");

    // Merging again adds nothing.
    mergeProjectIndex (catalogue, entries, projects);
    // Products are matched by id, so a second merge changes nothing.
    EXPECT_EQ (catalogue.products.size (), 3u);
}
