/*
 * Exercises the hub cache on disk. writeHubCache and readHubCache move text through hubCacheFile
 * inside a temporary data folder. mergeThemesList folds a separately fetched themes list, and the
 * projects of the cached catalogue, into a freshly fetched catalogue string. Each test gets its
 * own TempFolder, so the cache starts absent and file counts show only what these calls leave
 * behind. The helpers below reparse merged text and pretty-print one property, so comparisons
 * ignore the layout mergeThemesList emits.
 */
#include "catalog/CatalogCache.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
juce::var parsed (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// A key that is absent prints as the quoted default "missing", which differs from a key present
// with a JSON null value.
juce::String themesOf (const juce::String& text)
{
    return juce::JSON::toString (parsed (text).getProperty ("themes", "missing"), true);
}

juce::String projectsOf (const juce::String& text)
{
    return juce::JSON::toString (parsed (text).getProperty ("projects", "missing"), true);
}
} // namespace

TEST (CatalogCache, WrittenWithCrLfThroughATemporaryFile)
{
    test::TempFolder data;
    // Before any write the cache file is absent, which reads as no value at all, unlike the empty
    // string a broken file gives below.
    EXPECT_FALSE (readHubCache (data.path ()).has_value ());

    // The input mixes bare LF and CRLF endings and carries multibyte UTF-8. The expected bytes
    // show that each bare LF becomes CRLF, an existing CRLF is not doubled, and the multibyte text
    // survives unchanged.
    const auto written = juce::String::fromUTF8 ("{\n\"a\": 1,\r\n\"b\": \"\xc3\xa9\"\n}");
    const std::string expectedBytes ("{\r\n\"a\": 1,\r\n\"b\": \"\xc3\xa9\"\r\n}");
    ASSERT_TRUE (writeHubCache (data.path (), written));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (hubCacheFile (data.path ()).loadFileAsData (bytes));
    // Compares raw bytes, so a different encoding or line ending on disk fails here even if
    // readHubCache would hide it.
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData ()), bytes.getSize ()), expectedBytes);
    EXPECT_EQ (*readHubCache (data.path ()), juce::String::fromUTF8 (expectedBytes.c_str ()));

    // A cache cut off inside a character is broken, never read past its end.
    ASSERT_TRUE (hubCacheFile (data.path ()).replaceWithData ("{}\xec", 3));
    // A broken file yields an engaged optional holding an empty string, not nullopt.
    EXPECT_EQ (readHubCache (data.path ()), juce::String ());
    // Rewrites the cache after the broken file so the folder counts below inspect a fresh write.
    ASSERT_TRUE (writeHubCache (data.path (), written));

    // Only hub.json is left behind: the temporary file replaced it.
    EXPECT_EQ (
        data.path ().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    // Counting again with hidden files included catches a leftover that would only show as hidden.
    EXPECT_EQ (data.path ().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (CatalogCache, AFolderNamedHubJsonIsNoCacheAndStaysUntouched)
{
    test::TempFolder data;
    // A directory at the cache path: the read reports no cache, the write refuses, and the child
    // file proves the directory was neither deleted nor replaced.
    ASSERT_TRUE (hubCacheFile (data.path ()).createDirectory ());
    ASSERT_TRUE (hubCacheFile (data.path ()).getChildFile ("keep.txt").replaceWithText ("mine"));
    EXPECT_FALSE (readHubCache (data.path ()).has_value ());
    EXPECT_FALSE (writeHubCache (data.path (), "{}"));
    EXPECT_TRUE (hubCacheFile (data.path ()).getChildFile ("keep.txt").existsAsFile ());
}

TEST (CatalogCache, ThemesListMerge)
{
    test::TempFolder data;
    const auto noCache = hubCacheFile (data.path ());
    // The catalogue already holds one old theme, so each case shows whether the fetched list
    // replaced, removed or kept it.
    const juce::String catalogue (R"({"format":1,"products":[],"themes":[{"id":"old"}],"projects":[]})");

    const struct
    {
        const char* name;
        // nullopt stands for a failed fetch; otherwise this is the raw fetched body.
        std::optional<juce::String> themesList;
        const char* themes;
    } cases[] = {
        { "plain list replaces", juce::String (R"({"themes":[{"id":"new"}]})"), R"([{"id": "new"}])" },
        { "envelope's data is used", juce::String (R"({"ok":true,"data":{"themes":[{"id":"d"}]}})"),
            R"([{"id": "d"}])" },
        { "no themes removes them", juce::String (R"({"other":1})"), "null" },
        { "failed fetch keeps them", std::nullopt, R"([{"id": "old"}])" },
        { "broken list keeps them", juce::String ("not json"), R"([{"id": "old"}])" },
        { "array list keeps them", juce::String ("[1,2]"), R"([{"id": "old"}])" },
    };
    for (auto& c : cases)
    {
        // noCache names a file that is never written, so no cached projects mix into these
        // results.
        const auto merged = mergeThemesList (catalogue, c.themesList, noCache);
        // When the expected text parses to void, the comparison uses the literal null. This means
        // a removed themes list stays in the output as JSON null rather than vanishing like a
        // "missing" key.
        EXPECT_EQ (themesOf (merged),
            parsed (c.themes).isVoid () ? juce::String ("null") : juce::JSON::toString (parsed (c.themes), true))
            << c.name;
        // The merged text must come out on one line whatever the input layout.
        EXPECT_FALSE (merged.containsChar ('\n')) << c.name;
    }

    // A catalogue that is no object passes through.
    EXPECT_EQ (mergeThemesList ("[1]", juce::String (R"({"themes":[]})"), noCache), "[1]");
}

TEST (CatalogCache, ProjectsOfTheLastGoodCatalogueStay)
{
    test::TempFolder data;
    const auto cache = hubCacheFile (data.path ());
    ASSERT_TRUE (writeHubCache (data.path (), R"({"products":[],"projects":[{"id":"p1"}]})"));

    // A fetched catalogue without projects, or with projects set to null, takes the array from the
    // cache.
    EXPECT_EQ (projectsOf (mergeThemesList (R"({"products":[]})", std::nullopt, cache)), R"([{"id": "p1"}])");
    EXPECT_EQ (
        projectsOf (mergeThemesList (R"({"products":[],"projects":null})", std::nullopt, cache)), R"([{"id": "p1"}])");
    // An empty projects array counts as an answer and is kept, not replaced from the cache.
    EXPECT_EQ (projectsOf (mergeThemesList (R"({"products":[],"projects":[]})", std::nullopt, cache)), "[]");

    // A cache whose projects are no array, or no cache at all, adds nothing.
    ASSERT_TRUE (writeHubCache (data.path (), R"({"projects":{"id":"p1"}})"));
    // The projects key stays absent, so the helper prints its quoted default.
    EXPECT_EQ (projectsOf (mergeThemesList (R"({"products":[]})", std::nullopt, cache)), "\"missing\"");
    cache.deleteFile ();
    EXPECT_EQ (projectsOf (mergeThemesList (R"({"products":[]})", std::nullopt, cache)), "\"missing\"");
}
