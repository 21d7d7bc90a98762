/*
 * Checks the pure rules behind the install flow, with each test feeding a table of inputs to one
 * free function or small type and comparing the results. The rules covered are how an address
 * picks a download kind, how ids and versions are escaped into a request path, and how download
 * info is read from JSON and judged usable. Further tests check how a local file name takes the
 * address's archive ending, how progress reports are throttled, and when a what's-new entry is
 * queued. The last ones cover removal and relocation checks with their texts, which cards become
 * update choices, and panel sizes by row count.
 */
#include "install/EngineRules.h"
#include "install/MainComponentInstallRules.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (InstallFlowRules, DownloadKindByAddress)
{
    // An empty address means there is nothing to download.
    EXPECT_EQ (downloadKindOf (""), DownloadKind::none);
    // The scheme prefix is matched regardless of letter case, as the next line shows.
    EXPECT_EQ (downloadKindOf ("qmv://aurum-comp"), DownloadKind::protectedDownload);
    EXPECT_EQ (downloadKindOf ("QMV://aurum-comp"), DownloadKind::protectedDownload);
    // Only a leading prefix counts, so the same text inside an https address still gives a direct
    // download.
    EXPECT_EQ (downloadKindOf ("https://example.test/qmv://x.zip"), DownloadKind::direct);
    // A single slash does not match the prefix, so the address falls back to direct.
    EXPECT_EQ (downloadKindOf ("qmv:/x"), DownloadKind::direct);
}

TEST (InstallFlowRules, PathSegmentEscaping)
{
    // In these cases letters, digits, '-', '_', '.', '~' and parentheses pass unchanged, while
    // space, '+', '/', '?', '=' and '#' become upper-case percent codes. A segment made only of
    // dots is escaped in full so it cannot read as a current or parent folder, but dots inside
    // other text, as in "a..b", stay.
    const struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        { "1.2 beta", "1.2%20beta" },
        { "2.0+build.5", "2.0%2Bbuild.5" },
        { "1.0~rc(2)", "1.0~rc(2)" },
        { "aurum-comp_2", "aurum-comp_2" },
        { "a/b", "a%2Fb" },
        { "x?ok=1", "x%3Fok%3D1" },
        { "x#y", "x%23y" },
        { "..", "%2E%2E" },
        { ".", "%2E" },
        { "a..b", "a..b" },
        { "../account", "..%2Faccount" },
        { "", "" },
    };
    // The row's own text is streamed on failure so the failing case is named.
    for (auto& c : cases)
        EXPECT_EQ (escapePathSegment (c.text), c.escaped) << c.text;

    // Non-ASCII text is escaped byte by byte from its UTF-8 form, so the two bytes of the one
    // character become %C3%BC.
    EXPECT_EQ (escapePathSegment (juce::String::fromUTF8 ("gr\xc3\xbcn")), "gr%C3%BCn");
}

TEST (InstallFlowRules, DownloadInfoPathEscapesIdAndVersion)
{
    // Id and version both go through the segment escaping, so the space in the version becomes
    // %20.
    EXPECT_EQ (downloadInfoPath ("velvet-verb", "1.2 beta"), "/products/velvet-verb/versions/1.2%20beta/download");
    // Neither part can leave its segment, so the bearer token goes to this request only.
    EXPECT_EQ (downloadInfoPath ("../../account?", "1"), "/products/..%2F..%2Faccount%3F/versions/1/download");
    // Dot-only parts are escaped too, so the path keeps its fixed depth.
    EXPECT_EQ (downloadInfoPath ("..", ".."), "/products/%2E%2E/versions/%2E%2E/download");
    // An unescaped '#' would end the path and begin a fragment.
    EXPECT_EQ (downloadInfoPath ("a#b", "1"), "/products/a%23b/versions/1/download");
}

TEST (InstallFlowRules, DownloadInfoReading)
{
    // A 64-character lower-case hex digest, the length the usability check wants.
    const juce::String hex64 ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // Each row holds a JSON text and the url, sha256 and usability expected from it. The second
    // row shows that the digest is trimmed and lower-cased and that extra keys such as size are
    // ignored. A digest of 63 or 65 characters is kept as text but not usable. An empty or missing
    // url is not usable, a missing digest reads as empty, and an array or null at the top gives
    // empty fields.
    const struct
    {
        juce::String json;
        juce::String url, sha256;
        bool usable;
    } cases[] = {
        { R"({"url": "https://x/a.zip", "sha256": ")" + hex64 + "\"}", "https://x/a.zip", hex64, true },
        { R"({"url": "https://x/a.zip", "sha256": "  )" + hex64.toUpperCase () + "  \", \"size\": 4}",
            "https://x/a.zip", hex64, true },
        { R"({"url": "https://x/a.zip", "sha256": ")" + hex64.dropLastCharacters (1) + "\"}", "https://x/a.zip",
            hex64.dropLastCharacters (1), false },
        { R"({"url": "https://x/a.zip", "sha256": ")" + hex64 + "0\"}", "https://x/a.zip", hex64 + "0", false },
        { R"({"url": "", "sha256": ")" + hex64 + "\"}", "", hex64, false },
        { R"({"sha256": ")" + hex64 + "\"}", "", hex64, false },
        { R"({"url": "https://x/a.zip"})", "https://x/a.zip", "", false },
        { R"(["https://x/a.zip"])", "", "", false },
        { "null", "", "", false },
    };
    for (auto& c : cases)
    {
        // fromData takes the parsed var itself, so a parse result that is not an object still has
        // to yield empty fields.
        const auto info = DownloadInfo::fromData (juce::JSON::parse (c.json));
        EXPECT_EQ (info.url, c.url) << c.json;
        EXPECT_EQ (info.sha256, c.sha256) << c.json;
        EXPECT_EQ (info.isUsable (), c.usable) << c.json;
    }

    // 64 characters counted as code points, not bytes.
    juce::String wide;
    // Appends code point 0xE9 64 times; each one is two bytes in UTF-8, giving 128 bytes but 64
    // characters.
    for (int i = 0; i < 64; ++i)
        wide << juce::String::charToString ((juce::juce_wchar)0xe9);
    auto data = juce::JSON::parse ("{\"url\": \"https://x/a.zip\"}");
    // The value is set on the parsed object directly rather than through JSON text.
    data.getDynamicObject ()->setProperty ("sha256", wide);
    // Usable, which shows the length rule counts characters rather than bytes.
    EXPECT_TRUE (DownloadInfo::fromData (data).isUsable ());
}

TEST (InstallFlowRules, ProtectedDownloadKeepsItsNameWithTheAddressesArchiveEnding)
{
    const struct
    {
        // Each row holds the catalogue name, the address and the expected local name. The name's
        // own ending is swapped for the archive ending at the end of the address path,
        // lower-cased, so "v.TGZ?sig=a.zip" gives .tgz and the query is ignored. An ending that
        // appears only in the query, or no ending at all, keeps the name. An empty name stays
        // empty, and a name that is not a .zip is left alone.
        const char *name, *url, *result;
    } cases[] = {
        { "velvet-verb-2.0.0.zip", "https://x/files/velvet-verb-2.0.0-windows.tar.gz", "velvet-verb-2.0.0.tar.gz" },
        { "velvet-verb-2.0.0.zip", "https://x/files/v.TGZ?sig=a.zip", "velvet-verb-2.0.0.tgz" },
        { "aurum-comp-1.4.0.zip", "https://x/files/aurum-comp-1.4.0-windows.zip", "aurum-comp-1.4.0.zip" },
        { "aurum-comp-1.4.0.zip", "https://x/get?id=aurum-comp.tar.gz", "aurum-comp-1.4.0.zip" },
        { "aurum-comp-1.4.0.zip", "https://x/files/aurum", "aurum-comp-1.4.0.zip" },
        { "", "https://x/files/a.tar.gz", "" },
        { "readme.txt", "https://x/files/a.tar.gz", "readme.txt" },
    };
    // Both inputs are streamed on failure.
    for (auto& c : cases)
        EXPECT_EQ (downloadFileNameFor (c.name, c.url), c.result) << c.name << " " << c.url;
}

TEST (InstallFlowRules, ProgressThrottle)
{
    // A fresh throttle has no earlier post to measure from.
    ProgressThrottle throttle;
    // The first report always goes through, even at an early counter value.
    EXPECT_TRUE (throttle.shouldPost (5, 0.0));

    // A separate throttle, so the table starts with no earlier post.
    ProgressThrottle t;
    // In this table fractions of 0.85, 0.92 and 1.0 pass at any spacing. Lower fractions and -1
    // need more than 60 ms since the last post: from 1045 to 1106 is 61 ms and passes, from 1106
    // to 1166 is 60 ms and does not. Dropped reports do not move the reference time.
    const struct
    {
        juce::uint32 now;
        double fraction;
        bool posted;
    } steps[] = {
        { 1000, 0.0, true },
        { 1010, 0.1, false },
        { 1020, 0.2, false },
        { 1030, 0.3, false },
        { 1040, 0.85, true },
        { 1045, 0.92, true },
        { 1100, 0.5, false }, // 55 ms after the last post
        { 1105, -1.0, false }, // indeterminate steps are throttled too
        { 1106, -1.0, true }, // 61 ms
        { 1166, 0.6, false }, // exactly 60 ms is not enough
        { 1167, 0.6, true },
        { 1168, 1.0, true },
    };
    for (auto& s : steps)
        EXPECT_EQ (t.shouldPost (s.now, s.fraction), s.posted) << s.now << " " << s.fraction;

    // The counter is unsigned 32-bit, so gaps are taken modulo 2^32. From 0xFFFFFFF0 to 0x20 is 16
    // + 32 = 48 ms, which is too short; to 0x40 it is 80 ms, which is enough.
    ProgressThrottle wrapping;
    EXPECT_TRUE (wrapping.shouldPost (0xfffffff0u, 0.1));
    EXPECT_FALSE (wrapping.shouldPost (0x20u, 0.2)); // 48 ms later across the wrap
    EXPECT_TRUE (wrapping.shouldPost (0x40u, 0.3));
}

TEST (InstallFlowRules, WhatsNewRule)
{
    // Each row holds the install result text (empty on success), the previous and latest versions,
    // the user setting and whether an entry is queued. Only a success with the setting on and a
    // non-empty previous version older than the latest queues one. The last row shows "v1.2"
    // before "1.10", so versions compare by numeric parts with the leading v tolerated, not as
    // text.
    const struct
    {
        const char* result;
        const char* previous;
        const char* latest;
        bool setting;
        bool queued;
    } cases[] = {
        { "", "1.2", "1.4", true, true },
        { "", "1.2", "1.4", false, false },
        { "", "", "1.4", true, false }, // a first install
        { "", "1.4", "1.4", true, false }, // a reinstall
        { "", "1.5", "1.4", true, false },
        { "Stopped", "1.2", "1.4", true, false },
        { "The download checksum did not match. The package was not installed.", "1.2", "1.4", true, false },
        { "", "v1.2", "1.10", true, true },
    };
    for (auto& c : cases)
        EXPECT_EQ (queuesWhatsNew (c.result, c.previous, c.latest, c.setting), c.queued)
            << c.result << " " << c.previous << " " << c.latest;

    CatalogProduct product;
    product.name = "Velvet Verb";
    product.latestVersion = "1.4";
    product.releases
        = { { "1.4", "2024-03-05", "Four" }, { "1.3", "2024-02-01", "Three" }, { "1.2", "2024-01-01", "Two" } };
    // The entry lists the releases newer than the installed 1.2, in the catalogue's newest-first
    // order: 1.4 and 1.3, but not 1.2 itself.
    const auto entry = whatsNewEntry (product, "1.2");
    EXPECT_EQ (entry.title, "Velvet Verb");
    EXPECT_EQ (entry.fromVersion, "1.2");
    EXPECT_EQ (entry.toVersion, "1.4");
    EXPECT_EQ (entry.installedVersion, "1.2");
    ASSERT_EQ (entry.releases.size (), 2u);
    EXPECT_EQ (entry.releases[0].version, "1.4");
    EXPECT_EQ (entry.releases[1].version, "1.3");
}

TEST (InstallFlowRules, RemoveConfirmationTexts)
{
    // The title is the name upper-cased and put as a question.
    EXPECT_EQ (removeConfirmationTitle ("Velvet Verb"), "REMOVE VELVET VERB?");

    const juce::StringArray lines { "~\\AppData\\Local\\Programs\\Common\\VST3\\Velvet Verb.vst3",
        "C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group\\Velvet Verb.vst3" };
    // The expected message is a heading, a blank line, one path per line, another blank line and a
    // closing note.
    const juce::String listed = "This deletes:\n\n~\\AppData\\Local\\Programs\\Common\\VST3\\Velvet Verb.vst3\n"
                                "C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group\\Velvet Verb.vst3\n\n"
                                "Projects that use it will miss it until you install it again.";
    EXPECT_EQ (removeConfirmationMessage (lines, false), listed);
    // With the flag set, a note about the all-users folder and the administrator prompt follows
    // after one more blank line.
    EXPECT_EQ (removeConfirmationMessage (lines, true),
        listed
            + "\n\nPart of it is in a folder for all users: your computer will ask you to allow the change (an "
              "administrator's password).");
}

TEST (InstallFlowRules, RemovalKeepsToListedPaths)
{
    // Only paths are needed here, taken in a temp folder so they are absolute.
    test::TempFolder folder;
    const auto a = folder.child ("A.vst3").getFullPathName ();
    const auto b = folder.child ("B.clap").getFullPathName ();
    const auto c = folder.child ("C.vst3").getFullPathName ();
    // Removal is allowed when every path detected now was in the confirmed list. Listed paths that
    // are already gone do not matter, and an empty detection passes. A detected item missing from
    // the list blocks removal, even when the list is empty.
    const struct
    {
        juce::StringArray now, confirmed;
        bool allowed;
    } cases[] = {
        { { a, b }, { a, b }, true },
        { { b }, { a, b }, true }, // something listed is already gone
        { {}, { a }, true },
        { { a, c }, { a, b }, false }, // detection finds an item that was not listed
        { { c }, {}, false },
        { { "relative/X.vst3" }, { "relative/Y.vst3" }, false },
    };
    for (auto& k : cases)
        EXPECT_EQ (onlyListedPaths (k.now, k.confirmed), k.allowed) << k.now.joinIntoString (",");
}

TEST (InstallFlowRules, RelocationNamesTheFailedItemsFolder)
{
    test::TempFolder root;
    // The target VST3 and CLAP folders, plus two legacy folders that are also in the scan list.
    InstallPaths folders;
    folders.vst3 = root.child ("Common/VST3/Tessaly Music Group").getFullPathName ();
    folders.clap = root.child ("Common/CLAP/Tessaly Music Group").getFullPathName ();
    for (auto* legacy : { "Local/Common/VST3", "Local/Common/CLAP" })
    {
        folders.legacyFolders.add (root.child (legacy).getFullPathName ());
        folders.scanFolders.add (root.child (legacy).getFullPathName ());
    }
    const auto movedVst3 = root.child ("Common/VST3/Tessaly Music Group/Aurum.vst3");
    const auto leftClap = root.child ("Local/Common/CLAP/Aurum.clap");
    // One bundle already moved into the target folder, and one CLAP file still in a legacy folder.
    movedVst3.createDirectory ();
    leftClap.create ();

    // The CLAP file is still in a legacy folder, so its target folder is named; the empty and
    // relative entries do not change the result.
    EXPECT_EQ (pendingRelocationFolder (
                   folders, { movedVst3.getFullPathName (), leftClap.getFullPathName (), "", "relative.clap" }),
        folders.clap);

    const auto leftVst3 = root.child ("Local/Common/VST3/Aurum.vst3");
    leftVst3.createDirectory ();
    // With a VST3 and a CLAP both left behind, listed in that order, the VST3 target comes back.
    EXPECT_EQ (
        pendingRelocationFolder (folders, { leftVst3.getFullPathName (), leftClap.getFullPathName () }), folders.vst3);
    // Nothing left in a legacy folder gives an empty result.
    EXPECT_EQ (pendingRelocationFolder (folders, { movedVst3.getFullPathName () }), "");
    // A legacy path that does not exist does not count as left behind.
    EXPECT_EQ (
        pendingRelocationFolder (folders, { root.child ("Local/Common/CLAP/Gone.clap").getFullPathName () }), "");

    // The message names the target folder and points to the buttons that retry.
    EXPECT_EQ (relocationFailedMessage ("C:\\Program Files\\Common Files\\CLAP\\Tessaly Music Group"),
        "Could not move it into C:\\Program Files\\Common Files\\CLAP\\Tessaly Music Group (where your DAW looks). "
        "Press UPDATE or REINSTALL to try again.");
}

TEST (InstallFlowRules, UpdateChoiceCollection)
{
    using S = RowState;
    // Fields are id, name, installed, latest, row state and two flags. From these rows: both flags
    // false with an update gives an optional choice, and a set sixth field makes the choice
    // required and also admits an unknown installed version. A set seventh field keeps the card
    // out, and up-to-date, installable and web rows never enter.
    const std::vector<UpdateCandidate> cards {
        { "a", "Aurum", "1.0", "1.2", S::UpdateAvailable, false, false },
        { "b", "Busy", "1.0", "1.2", S::UpdateAvailable, true, true },
        { "c", "Current", "1.2", "1.2", S::UpToDate, false, false },
        { "d", "Dark", "", "2.0", S::InstalledVersionUnknown, true, false },
        { "e", "Even", "", "2.0", S::InstalledVersionUnknown, false, false },
        { "f", "Fresh", "", "1.0", S::Installable, false, false },
        { "g", "Gold", "0.9", "1.0", S::UpdateAvailable, true, false },
        { "w", "Web", "", "", S::WebProduct, false, false },
    };
    // Choices keep the card order: a, d, g.
    const auto choices = collectUpdateChoices (cards);
    ASSERT_EQ (choices.size (), 3u);
    EXPECT_EQ (choices[0].productId, "a");
    EXPECT_FALSE (choices[0].required);
    EXPECT_EQ (choices[0].installedVersion, "1.0");
    EXPECT_EQ (choices[0].latestVersion, "1.2");
    EXPECT_EQ (choices[1].productId, "d");
    EXPECT_TRUE (choices[1].required);
    EXPECT_EQ (choices[1].installedVersion, "");
    EXPECT_EQ (choices[2].productId, "g");
    EXPECT_EQ (choices[2].name, "Gold");
    EXPECT_TRUE (choices[2].required);

    // A card with the seventh field set plus an up-to-date card give no choices at all.
    EXPECT_TRUE (collectUpdateChoices ({ cards[1], cards[2] }).empty ());
}

TEST (InstallFlowRules, PanelSizes)
{
    // Chooser height is 196 plus 64 per row: 1 row gives 260, 3 give 388 and 8 give 708. Nine rows
    // would give 772, so from there on it is held at 760; width is always 700.
    const struct
    {
        int rows, height;
    } chooser[] = { { 1, 260 }, { 3, 388 }, { 8, 708 }, { 9, 760 }, { 30, 760 } };
    for (auto& c : chooser)
    {
        EXPECT_EQ (updateChooserSize (c.rows).getWidth (), 700);
        EXPECT_EQ (updateChooserSize (c.rows).getHeight (), c.height) << c.rows;
    }
    // The folders panel also grows by 64 per row: 4 rows give 386 and 6 give 514, at a width of
    // 740.
    EXPECT_EQ (foldersPanelSize (4), juce::Rectangle<int> (0, 0, 740, 386));
    EXPECT_EQ (foldersPanelSize (6).getHeight (), 514);
}
