/*
 * Drives Catalog::parse over hand-written JSON catalogues and checks how it turns them into
 * CatalogProduct records. The tests cover which inputs fail and with which message, where the hub
 * block and the lists are taken from, and how older item forms, themes and projects become
 * products. They also check how platform downloads are derived. The parsed helper expects success
 * and prints the error and text otherwise. keysOf and idsOf flatten platform keys and product ids
 * into comma lists, so order is part of each check.
 */
#include "BuildConfig.h"
#include "catalog/CatalogReader.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
// Default product pages and theme URLs are built from this configured server address, so
// expectations are written relative to it rather than to a fixed host.
const juce::String server (build::serverUrl);
// Two lowercase 64-hex-digit strings shaped like SHA-256 digests; tests feed them uppercased,
// padded or shortened to check normalisation and rejection.
const juce::String checksumA ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const juce::String checksumB ("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

Catalog parsed (const juce::String& text)
{
    Catalog catalog;
    juce::String error;
    // On failure the error and the input text appear in the test output, and the returned
    // catalogue is whatever parse left in it.
    EXPECT_TRUE (Catalog::parse (text, catalog, error)) << error << "\n" << text;
    return catalog;
}

juce::String keysOf (const CatalogProduct& product)
{
    juce::StringArray keys;
    // The keys come out sorted, uppercase before lowercase, as in "Mac,windows", so expectations
    // list platforms in that order rather than as written.
    for (auto& [key, download] : product.platformDownloads)
        keys.add (key);
    return keys.joinIntoString (",");
}

juce::String idsOf (const Catalog& catalog)
{
    juce::StringArray ids;
    for (auto& product : catalog.products)
        ids.add (product.id);
    return ids.joinIntoString (",");
}
} // namespace

TEST (CatalogReader, FailuresLeaveTheCatalogueAlone)
{
    struct Case
    {
        const char* text;
        const char* error; // nullptr: a JSON reader's own description
    };
    // Non-object roots get the fixed not-a-list message. Malformed JSON gets the reader's own
    // message in parentheses: truncation, HTML, single quotes, a trailing comma, a
    // control-character escape or a trailing comment. A format above 1, even given as a string,
    // gets the newer-app message.
    const Case cases[] = {
        { "[]", "The plugin list could not be read (not a list)." },
        { "42", "The plugin list could not be read (not a list)." },
        { "null", "The plugin list could not be read (not a list)." },
        { "\"text\"", "The plugin list could not be read (not a list)." },
        { "{ \"products\": [ ", nullptr },
        { "<html>", nullptr },
        { R"({ "format": 2, "products": [ { "id": "a" } ] })",
            "This product list needs a newer Tessaly Quillon. Get the latest app from the website." },
        { R"({ "format": "3", "hub": { "version": "9.0" } })",
            "This product list needs a newer Tessaly Quillon. Get the latest app from the website." },
        // A number past 64 bits is large, not wrapped round to 1.
        { R"({ "format": 18446744073709551617, "products": [ { "id": "a" } ] })",
            "This product list needs a newer Tessaly Quillon. Get the latest app from the website." },
        { "{ 'products': [] }", nullptr },
        { R"({ "products": [ { "id": "a", } ] })", nullptr },
        { R"({ "products": [ { "id": "a", "notes": "\a" } ] })", nullptr },
        { "{ \"products\": [] } // cached", nullptr },
    };

    for (const auto& c : cases)
    {
        Catalog catalog;
        // A sentinel hub version and product are put in first, so each failing case proves parse
        // left its output untouched.
        catalog.hubVersion = "kept";
        catalog.products.resize (1);
        catalog.products[0].id = "kept";
        juce::String error;

        EXPECT_FALSE (Catalog::parse (c.text, catalog, error)) << c.text;
        // A reader message must still sit inside the could-not-be-read prefix and suffix and must
        // not be the not-a-list text.
        if (c.error != nullptr)
            EXPECT_EQ (error, c.error) << c.text;
        else
            EXPECT_TRUE (error.startsWith ("The plugin list could not be read (") && error.endsWith (").")
                && !error.contains ("not a list"))
                << c.text << " -> " << error;
        EXPECT_EQ (catalog.hubVersion, "kept");
        ASSERT_EQ (catalog.products.size (), 1u);
        EXPECT_EQ (catalog.products[0].id, "kept");
    }
}

TEST (CatalogReader, DeepNestingIsAReadErrorNotACrash)
{
    // The inputs are a million open brackets at the root, a hundred thousand under products, and
    // objects nested 70 deep inside a product's tags. Even the last is too deep, and each must
    // come back as a parse error rather than crash.
    for (const auto& text : { juce::String::repeatedString ("[", 1000000),
             "{ \"products\": " + juce::String::repeatedString ("[", 100000),
             "{ \"products\": [ { \"id\": \"a\", \"tags\": " + juce::String::repeatedString ("{\"a\": ", 70)
                 + "1" + juce::String::repeatedString ("}", 70) + " } ] }" })
    {
        Catalog catalog;
        juce::String error;
        EXPECT_FALSE (Catalog::parse (text, catalog, error));
        EXPECT_TRUE (error.startsWith ("The plugin list could not be read (parse error")) << error;
    }
}

TEST (CatalogReader, OddTextsKeepTheCatalogueReadable)
{
    // The name holds an escaped NUL, the description an escaped surrogate pair followed by raw
    // UTF-8, and the second product a download count far past 64 bits.
    const auto catalog = parsed (juce::String (juce::CharPointer_UTF8 (
        R"({ "products": [ { "id": "a", "name": "Odd\u0000One", "description": "\ud83c\udfb9 keys )" "\xf0\x9f\x8e\xb8" R"(" },)"
        R"( { "id": "b", "downloads": 99999999999999999999999 } ] })")));
    ASSERT_EQ (catalog.products.size (), 2u);
    // The escaped NUL does not cut the name short; it becomes the three bytes shown between Odd
    // and One.
    EXPECT_EQ (catalog.products[0].name, juce::String (juce::CharPointer_UTF8 ("Odd\xef\xbf\xbdOne")));
    EXPECT_EQ (catalog.products[0].description, juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9 keys \xf0\x9f\x8e\xb8")));
    // The oversized count clamps to the largest int instead of wrapping.
    EXPECT_EQ (catalog.products[1].downloadCount, std::numeric_limits<int>::max ());
}

TEST (CatalogReader, EmptyListFailsUnlessAListWasGiven)
{
    Catalog catalog;
    catalog.products.resize (2);
    juce::String error;
    // products is an object, not a list, and the only plugins entry has no id, so nothing
    // survives. Unlike the read errors above, this failure still stores the hub version and clears
    // the products before reporting the empty list.
    EXPECT_FALSE (
        Catalog::parse (R"({ "hub": { "version": "v1.2" }, "products": {}, "plugins": [ {} ] })", catalog, error));
    EXPECT_EQ (error, "The plugin list is empty.");
    EXPECT_EQ (catalog.hubVersion, "v1.2");
    EXPECT_TRUE (catalog.products.empty ());

    // Each text gives an explicit empty list, under products or projects, at the top level or
    // under data. Parse then succeeds and leaves the error string as it was.
    for (auto* text : { R"({ "products": [] })", R"({ "projects": [] })", R"({ "format": 1, "products": [] })",
             R"({ "data": { "projects": [] } })" })
    {
        Catalog empty;
        juce::String untouched ("untouched");
        EXPECT_TRUE (Catalog::parse (text, empty, untouched)) << text;
        EXPECT_EQ (untouched, "untouched");
        EXPECT_TRUE (empty.products.empty ());
    }
}

TEST (CatalogReader, HubComesFromTheTopAndListsFromData)
{
    // Hub fields are read only from the top level even when data has its own hub, while products
    // come only from data when data is an object. The windows checksum is trimmed and lowercased.
    const auto catalog = parsed (R"({
        "hub": { "version": "v2.0.0", "page": "https://example.test/hub",
                 "files": { "windows": { "name": "Setup.zip", "url": "https://example.test/s.zip",
                                         "sha256": "  )"
        + checksumA.toUpperCase () + R"( " },
                            "mac": { "name": "x", "url": "" } } },
        "products": [ { "id": "top-level-ignored" } ],
        "data": { "hub": { "version": "9.9.9" }, "products": [ { "id": "from-data" } ] }
    })");

    EXPECT_EQ (catalog.hubVersion, "v2.0.0");
    EXPECT_EQ (catalog.hubPage, "https://example.test/hub");
    EXPECT_EQ (catalog.hubDownload.fileName, "Setup.zip");
    EXPECT_EQ (catalog.hubDownload.url, "https://example.test/s.zip");
    EXPECT_EQ (catalog.hubDownload.sha256, checksumA);
    EXPECT_EQ (idsOf (catalog), "from-data");

    // "data" that is not an object: the lists come from the top level.
    EXPECT_EQ (idsOf (parsed (R"({ "data": [ 1 ], "products": [ { "id": "top" } ] })")), "top");
    // No "windows" entry: no own download.
    const auto other = parsed (R"({ "hub": { "files": { "Windows": { "url": "x" } } }, "products": [] })");
    // Matching the files key is case-sensitive, so "Windows" yields an all-empty download.
    EXPECT_TRUE (other.hubDownload.url.isEmpty () && other.hubDownload.fileName.isEmpty ());
}

TEST (CatalogReader, ProductsAreNormalised)
{
    // The list mixes a full product, an app chosen by category, an odd id with a null name, two
    // entries that are dropped (no id, not an object), and a release history with a junk entry.
    const auto catalog = parsed (R"({ "products": [
        { "id": "nova", "latestVersion": "v1.4.0", "platforms": [ "windows" ], "date": "2026-01-02",
          "notes": "First.", "downloads": "12", "category": "Synth", "tags": [ "Pad", "", 7 ],
          "requiredUpdate": true, "buildNumber": 41 },
        { "id": "studio", "category": "DAW", "latestVersion": "2.0", "downloads": 3.9, "page": "" },
        { "id": "a b&c=d", "name": null, "kind": "WEB" },
        { "name": "no id" },
        "not an object",
        { "id": "hist", "latestVersion": "3.0", "releases": [ { "version": "vv3.0", "date": "d", "notes": "n" }, 5 ] }
    ] })");

    // Only the four entries that carry an id survive.
    ASSERT_EQ (catalog.products.size (), 4u);
    const auto& nova = catalog.products[0];
    // The name falls back to the id, latestVersion loses its leading v, the category is
    // lowercased, kind defaults to plugin, and the string "12" becomes a count.
    EXPECT_EQ (nova.name, "nova");
    EXPECT_EQ (nova.latestVersion, "1.4.0");
    EXPECT_EQ (nova.category, "synth");
    EXPECT_EQ (nova.kind, "plugin");
    EXPECT_EQ (nova.downloadCount, 12);
    EXPECT_TRUE (nova.requiredUpdate);
    // A numeric buildNumber is stored as the text "41".
    EXPECT_EQ (nova.buildNumber, "41");
    // Tags keep empty strings and turn the number 7 into text.
    EXPECT_EQ (nova.tags.joinIntoString ("|"), "Pad||7");
    // With no page given, the default details page is built from the server address and the id.
    EXPECT_EQ (nova.page, server + "/details.php?pro_id=nova");
    EXPECT_EQ (keysOf (nova), "windows");
    // With no files, platforms plus latestVersion derive a windows download named id-version.zip,
    // whose URL is the qmv scheme followed by the id, with no checksum.
    const auto download = nova.downloadFor ("windows");
    EXPECT_EQ (download.fileName, "nova-1.4.0.zip");
    EXPECT_EQ (download.url, "qmv://nova");
    EXPECT_TRUE (download.sha256.isEmpty ());
    // A product without releases gets one release built from latestVersion, date and notes.
    ASSERT_EQ (nova.releases.size (), 1u);
    EXPECT_EQ (nova.releases[0].version, "1.4.0");
    EXPECT_EQ (nova.releases[0].date, "2026-01-02");
    EXPECT_EQ (nova.releases[0].notes, "First.");

    const auto& studio = catalog.products[1];
    // Category DAW makes the kind app, and the fractional count 3.9 truncates to 3. An explicit
    // empty page stays empty instead of taking the default, and with no platforms or formats there
    // are no downloads.
    EXPECT_EQ (studio.kind, "app");
    EXPECT_EQ (studio.category, "daw");
    EXPECT_EQ (studio.downloadCount, 3);
    EXPECT_TRUE (studio.page.isEmpty ());
    EXPECT_TRUE (studio.platformDownloads.empty ());

    // The default page carries the id escaped, so an id cannot add parameters of its own.
    const auto& odd = catalog.products[2];
    EXPECT_EQ (odd.page, server + "/details.php?pro_id=a%20b%26c%3Dd");
    // A null name stays empty instead of falling back to the id. The kind is lowercased, and the
    // parsed category default is plugin, unlike the record default synth.
    EXPECT_TRUE (odd.name.isEmpty ());
    EXPECT_EQ (odd.kind, "web");
    EXPECT_EQ (odd.category, "plugin");
    // Without latestVersion no release is built.
    EXPECT_TRUE (odd.releases.empty ());

    const auto& hist = catalog.products[3];
    // Given releases are used as they are: repeated leading v's are stripped, and a non-object
    // entry becomes an empty release rather than being dropped.
    ASSERT_EQ (hist.releases.size (), 2u);
    EXPECT_EQ (hist.releases[0].version, "3.0");
    EXPECT_TRUE (hist.releases[1].version.isEmpty () && hist.releases[1].date.isEmpty ());
}

TEST (CatalogReader, DownloadsDerivedFromFormats)
{
    struct Case
    {
        const char* fields;
        const char* platforms;
    };
    // Explicit platforms win, even when empty, and keep their spelling. Otherwise formats decide:
    // AU, LV2 and AAX each map to one platform, while VST3, CLAP, studio and app-like kinds or
    // categories map to all three. Unknown formats or a non-array give none.
    const Case cases[] = {
        { R"("platforms": [], "formats": [ "vst3" ])", "" },
        { R"("platforms": [ "windows", "Linux" ])", "Linux,windows" },
        { R"("formats": [ "AU" ])", "mac" },
        { R"("formats": [ "lv2", "aax" ])", "linux,mac" },
        { R"("formats": [ "VST3" ])", "linux,mac,windows" },
        { R"("formats": [ "Clap" ])", "linux,mac,windows" },
        { R"("formats": [ "studio" ])", "linux,mac,windows" },
        { R"("kind": "daw", "formats": [ "au" ])", "linux,mac,windows" },
        { R"("category": "application", "formats": [ "lv2" ])", "linux,mac,windows" },
        { R"("formats": [ "vst2", "exe" ])", "" },
        { R"("formats": [])", "" },
        { R"("formats": "vst3")", "" },
    };

    for (const auto& c : cases)
    {
        // Each case's fields are spliced into a single product with id p.
        const auto catalog = parsed (juce::String (R"({ "products": [ { "id": "p", )") + c.fields + " } ] }");
        ASSERT_EQ (catalog.products.size (), 1u) << c.fields;
        EXPECT_EQ (keysOf (catalog.products[0]), c.platforms) << c.fields;
    }
}

TEST (CatalogReader, OlderItemFormsAndListOrder)
{
    // Older top-level lists sit beside products. Old plugins use version, image, was and files,
    // tools become apps, and a theme entry comes through too. The plugin with an empty id is
    // dropped.
    const auto catalog = parsed (R"({
        "themes": [ { "id": "t", "version": "1", "file": "t.hwtheme", "sha256": ")"
        + checksumA + R"(" } ],
        "tools": [ { "id": "tool" }, { "id": "web", "kind": "Web", "open": "https://example.test/run" } ],
        "plugins": [ { "id": "old", "was": [ "older", "oldest" ], "image": "https://example.test/i.png",
                       "version": "V5.1", "category": "FX", "page": "https://example.test/old",
                       "files": { "windows": { "name": "o.zip", "url": "https://example.test/o.zip", "sha256": "AB " },
                                  "Mac": { "name": "m.zip", "url": "https://example.test/m.zip" },
                                  "linux": { "name": "l.zip", "url": "" } } },
                     { "id": "" } ],
        "products": [ { "id": "new" } ]
    })");

    // The lists merge in a fixed order (products, then plugins, tools and themes), whatever their
    // order in the text.
    EXPECT_EQ (idsOf (catalog), "new,old,tool,web,t");

    const auto& old = catalog.products[1];
    // was becomes the list of former ids and image the artwork URL.
    EXPECT_EQ (old.formerIds.joinIntoString (","), "older,oldest");
    EXPECT_EQ (old.artworkUrl, "https://example.test/i.png");
    EXPECT_EQ (old.latestVersion, "5.1");
    EXPECT_EQ (old.category, "fx");
    EXPECT_EQ (old.kind, "plugin");
    EXPECT_EQ (old.page, "https://example.test/old");
    // Files keys keep their spelling, and the linux file with an empty URL is dropped.
    EXPECT_EQ (keysOf (old), "Mac,windows");
    // This short checksum is still kept, trimmed and lowercased, whereas theme and project entries
    // require a full digest.
    EXPECT_EQ (old.downloadFor ("windows").sha256, "ab");
    ASSERT_EQ (old.releases.size (), 1u);
    EXPECT_EQ (old.releases[0].version, "5.1");

    const auto& tool = catalog.products[2];
    // A tools entry becomes an app but keeps the record's default category synth and gets no
    // default page.
    EXPECT_EQ (tool.kind, "app");
    EXPECT_EQ (tool.category, "synth");
    EXPECT_EQ (tool.name, "tool");
    EXPECT_TRUE (tool.page.isEmpty ());

    const auto& web = catalog.products[3];
    // An explicit kind keeps its case here, unlike WEB in the products list; open becomes openUrl.
    EXPECT_EQ (web.kind, "Web");
    EXPECT_EQ (web.openUrl, "https://example.test/run");
}

TEST (CatalogReader, Themes)
{
    // Only the first two themes are valid. The others drop out: a checksum one digit short, a
    // version of only v's, an empty id, and an empty fileUrl even though file is set.
    const auto catalog = parsed (R"({ "themes": [
        { "id": "dusk", "version": "v1.2", "file": "dusk-1.2.hwtheme", "sha256": ")"
        + checksumA + R"(",
          "family": "Dark", "mood": "Calm" },
        { "id": "cdn", "name": "CDN", "version": "2", "fileUrl": "HTTPS://cdn.example.test/a/b.hwtheme?sig=1#top",
          "file": "ignored.hwtheme", "sha256": "  )"
        + checksumB.toUpperCase () + R"(  ", "page": "https://example.test/cdn",
          "description": "Bright." },
        { "id": "short", "version": "1", "file": "s.hwtheme", "sha256": ")"
        + checksumA.substring (1) + R"(  " },
        { "id": "nover", "version": "vV", "file": "n.hwtheme", "sha256": ")"
        + checksumA + R"(" },
        { "id": "", "version": "1", "file": "e.hwtheme", "sha256": ")"
        + checksumA + R"(" },
        { "id": "nofile", "version": "1", "fileUrl": "", "file": "x.hwtheme", "sha256": ")"
        + checksumA + R"(" }
    ] })");

    ASSERT_EQ (idsOf (catalog), "dusk,cdn");

    const auto& dusk = catalog.products[0];
    // Kind and category are both theme and the page defaults to the server's themes path. No
    // release, date or description is made.
    EXPECT_EQ (dusk.kind, "theme");
    EXPECT_EQ (dusk.category, "theme");
    EXPECT_EQ (dusk.name, "dusk");
    EXPECT_EQ (dusk.latestVersion, "1.2");
    EXPECT_EQ (dusk.page, server + "/themes");
    EXPECT_TRUE (dusk.description.isEmpty () && dusk.releases.empty () && dusk.date.isEmpty ());
    // Without a description, the notes join family and mood with a separator and end with a fixed
    // credit.
    EXPECT_EQ (dusk.notes, juce::String::fromUTF8 ("Dark \xc2\xb7 Calm \xc2\xb7 by Tessaly Music Group"));
    // A theme is offered on all three platforms with the same download.
    EXPECT_EQ (keysOf (dusk), "linux,mac,windows");
    const auto download = dusk.downloadFor ("windows");
    // The URL is the server's themes path followed by the file name.
    EXPECT_EQ (download.url, server + "/themes/dusk-1.2.hwtheme");
    EXPECT_EQ (download.fileName, "dusk-1.2.hwtheme");
    EXPECT_EQ (download.sha256, checksumA);

    const auto& cdn = catalog.products[1];
    // With fileUrl set, file is ignored. The URL is kept verbatim, scheme case, query and fragment
    // included, and the file name is its last path segment without them. The description becomes
    // the notes.
    EXPECT_EQ (cdn.page, "https://example.test/cdn");
    EXPECT_EQ (cdn.notes, "Bright.");
    EXPECT_EQ (cdn.downloadFor ("linux").url, "HTTPS://cdn.example.test/a/b.hwtheme?sig=1#top");
    EXPECT_EQ (cdn.downloadFor ("linux").fileName, "b.hwtheme");
    EXPECT_EQ (cdn.downloadFor ("linux").sha256, checksumB);
}

TEST (CatalogReader, ProjectRules)
{
    // A project needs a 16-character lowercase hex id, a lowercase 64-digit checksum with no
    // padding, and a download URL that is exactly the projects API path for that id and checksum.
    // The URL must use https, or plain http to localhost with an optional port.
    const juce::String id ("0123456789abcdef");
    auto address = [] (const juce::String& prefix, const juce::String& projectId, const juce::String& sha)
    { return prefix + "/api/v1/index.php/projects/" + projectId + "/" + sha + ".zdp"; };
    const auto good = address ("https://example.test", id, checksumA);

    struct Case
    {
        juce::String id, sha256, downloadUrl, name;
        bool kept;
    };
    const Case cases[] = {
        { id, checksumA, good, "Song", true },
        { id, checksumA, address ("http://localhost", id, checksumA), "Song", true },
        { id, checksumA, address ("http://localhost:47810", id, checksumA), "Song", true },
        { "0123456789ABCDEF", checksumA, address ("https://example.test", "0123456789ABCDEF", checksumA), "Song",
            false },
        { "0123456789abcde", checksumA, address ("https://example.test", "0123456789abcde", checksumA), "Song", false },
        { "0123456789abcdeg", checksumA, address ("https://example.test", "0123456789abcdeg", checksumA), "Song",
            false },
        { id, checksumA.toUpperCase (), address ("https://example.test", id, checksumA.toUpperCase ()), "Song", false },
        { id, " " + checksumA, good, "Song", false },
        { id, checksumA, address ("HTTPS://example.test", id, checksumA), "Song", false },
        { id, checksumA, address ("http://example.test", id, checksumA), "Song", false },
        { id, checksumA, address ("http://127.0.0.1", id, checksumA), "Song", false },
        { id, checksumA, address ("http://localhost.evil.test", id, checksumA), "Song", false },
        { id, checksumA, address ("http://localhost:", id, checksumA), "Song", false },
        { id, checksumA, address ("https://example.test", "fedcba9876543210", checksumA), "Song", false },
        { id, checksumA, address ("https://example.test", id, checksumB), "Song", false },
        { id, checksumA, good + "?x", "Song", false },
        { id, checksumA, good, "   ", false },
    };

    for (const auto& c : cases)
    {
        // Building the entry as objects and serialising it lets odd test strings reach parse
        // without hand-escaping; release hands each object over to a var.
        auto entry = std::make_unique<juce::DynamicObject> ();
        entry->setProperty ("id", c.id);
        entry->setProperty ("sha256", c.sha256);
        entry->setProperty ("downloadUrl", c.downloadUrl);
        entry->setProperty ("name", c.name);
        auto top = std::make_unique<juce::DynamicObject> ();
        top->setProperty ("projects", juce::Array<juce::var> { juce::var (entry.release ()) });

        const auto catalog = parsed (juce::JSON::toString (juce::var (top.release ())));
        EXPECT_EQ (catalog.products.size (), c.kept ? 1u : 0u)
            << c.id << " " << c.sha256 << " " << c.downloadUrl << " '" << c.name << "'";
    }
}

TEST (CatalogReader, ProjectEntriesBecomeProducts)
{
    const juce::String id ("0123456789abcdef");
    const auto url = "https://example.test/api/v1/index.php/projects/" + id + "/" + checksumA + ".zdp";
    const auto entry = R"({ "id": ")" + id + R"(", "sha256": ")" + checksumA + R"(", "downloadUrl": ")" + url + "\", ";
    // data set to 0 is not an object, so both lists are read from the top level.
    const auto catalog = parsed (R"({ "products": [ { "id": "Project-0123456789ABCDEF" } ],
        "data": 0,
        "projects": [ )"
        + entry + R"("name": "Mix: final/v2", "description": "Demo", "date": "2026-03-01" },
                      )"
        + entry + R"("name": "Again" } ] })");
    // The product with the same id ignoring case keeps the project out.
    EXPECT_EQ (idsOf (catalog), "Project-0123456789ABCDEF");

    // Two projects with the same id yield one product, and it is the first.
    const auto projects = parsed (R"({ "projects": [ )" + entry
        + R"("name": " Mix: final/v2 ", "description": "Demo", "date": "2026-03-01" },
                      )"
        + entry + R"("name": "Again" } ] })");
    ASSERT_EQ (projects.products.size (), 1u);
    const auto& project = projects.products[0];
    // The product id is project- followed by the hex id, and the name keeps its surrounding
    // spaces.
    EXPECT_EQ (project.id, "project-" + id);
    EXPECT_EQ (project.name, " Mix: final/v2 ");
    EXPECT_EQ (project.description, "Demo");
    EXPECT_EQ (project.date, "2026-03-01");
    EXPECT_EQ (project.kind, "project");
    EXPECT_EQ (project.category, "project");
    EXPECT_EQ (project.tags.joinIntoString ("|"), ".ZDP|TESSALY STUDIO");
    EXPECT_TRUE (project.latestVersion.isEmpty () && project.releases.empty ());
    EXPECT_EQ (keysOf (project), "linux,mac,windows");
    const auto download = project.downloadFor ("mac");
    // The file name is the trimmed name with the colon and slash removed, then the id in brackets
    // and the .zdp extension.
    EXPECT_EQ (download.fileName, "Mix finalv2 [0123456789abcdef].zdp");
    EXPECT_EQ (download.url, url);
    EXPECT_EQ (download.sha256, checksumA);

    // A long name keeps its first 80 characters once the forbidden ones are gone.
    const auto longName = parsed (
        R"({ "projects": [ )" + entry + R"("name": ")" + juce::String::repeatedString ("a?", 100) + R"(" } ] })");
    // "a?" repeated 100 times loses its 100 question marks, and the remaining 100 a's are cut to
    // 80.
    EXPECT_EQ (longName.products[0].downloadFor ("windows").fileName,
        juce::String::repeatedString ("a", 80) + " [" + id + "].zdp");
}

TEST (CatalogReader, Helpers)
{
    // Matching compares string forms, so the number 1 matches "1", while an object is not searched
    // at all.
    EXPECT_TRUE (arrayContainsIgnoreCase (juce::JSON::parse (R"([ "VST3", 1 ])"), "vst3"));
    EXPECT_TRUE (arrayContainsIgnoreCase (juce::JSON::parse (R"([ "VST3", 1 ])"), "1"));
    EXPECT_FALSE (arrayContainsIgnoreCase (juce::JSON::parse (R"({ "a": "vst3" })"), "vst3"));
    // A non-object value gives no downloads.
    EXPECT_TRUE (parsePlatformDownloads (juce::JSON::parse ("[ 1 ]")).empty ());
    // The id's slash and question mark are percent-escaped in the default page.
    EXPECT_EQ (defaultProductPage ("x/y?z"), server + "/details.php?pro_id=x%2Fy%3Fz");
}
