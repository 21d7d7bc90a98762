/*
 * Tests the card's menu and action helpers as plain functions, without painting anything. It
 * covers which menu items productMenuItems offers for each kind, download scheme and install, busy
 * and preview state, and how productMenuAction maps a chosen id back to an action. It also covers
 * which addresses isWebAddress accepts and how webProductAddress picks one, the layout of the
 * diagnostics text, and the failure paths for starting a program or revealing a file. Products
 * come from productWithDownload, whose download is keyed by platformKey so it applies on whatever
 * platform runs the tests. On builds other than Windows, one case starts a real script and waits
 * for it to run.
 */
#include "BuildConfig.h"
#include "tests/support/TestSupport.h"
#include "ui/ProductActions.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
// An empty url leaves the product with no download for this platform.
CatalogProduct productWithDownload (const juce::String& kind, const juce::String& url)
{
    CatalogProduct product;
    product.id = "quill-verb";
    product.name = "Quill Verb";
    product.kind = kind;
    product.latestVersion = "1.3.0";
    if (url.isNotEmpty())
        product.platformDownloads[platformKey] = { "QuillVerb.zip", url, {} };
    return product;
}

// Passing false leaves the version and paths empty, so the state reads as not installed; launch is
// set either way.
InstalledState installedState (bool withPaths, const juce::String& launch = {})
{
    InstalledState state;
    if (withPaths)
    {
        state.version = "1.2.0";
        state.paths = { "C:\\VST3\\Quill Verb.vst3", "C:\\CLAP\\Quill Verb.clap" };
    }
    state.launch = launch;
    return state;
}

// Keeps menu order, so comparing id vectors checks the order too.
std::vector<int> idsOf (const std::vector<ProductMenuItem>& items)
{
    std::vector<int> ids;
    for (const auto& item : items)
        ids.push_back (item.id);
    return ids;
}

// Returns an empty caption when the id is absent, so a missing item compares equal to "".
juce::String captionOf (const std::vector<ProductMenuItem>& items, int id)
{
    for (const auto& item : items)
        if (item.id == id)
            return item.caption;
    return {};
}
} // namespace

TEST (ProductActions, MenuItems)
{
    struct Case
    {
        const char* name;
        const char* kind;
        const char* url;
        bool installed;
        const char* launch;
        bool busy;
        bool preview;
        std::vector<int> ids;
        const char* firstCaption;
        const char* restoreCaption;
    };
    // Ids 1 and 6 are in every case. 5 appears only for a non-project with a qmv download (the
    // scheme matched in any case) that is neither busy nor a preview; its caption says "Repair"
    // when installed. 3 appears for an installed non-project that is not busy, preview included. 2
    // appears whenever a launch path exists, even when busy. For projects, item 1 reads "Show
    // project file".
    const Case cases[] = {
        { "installed, qmv", "plugin", "qmv://quill-verb", true, "", false, false, { 1, 5, 6, 3 }, "Release notes",
            "Repair with latest installer..." },
        { "not installed, qmv (any case)", "plugin", "QMV://quill-verb", false, "", false, false, { 1, 5, 6 },
            "Release notes", "Install / restore missing files..." },
        { "direct download", "plugin", "https://cdn.example.com/q.zip", true, "", false, false, { 1, 6, 3 },
            "Release notes", "" },
        { "no download", "plugin", "", false, "", false, false, { 1, 6 }, "Release notes", "" },
        { "preview", "plugin", "qmv://quill-verb", true, "", false, true, { 1, 6, 3 }, "Release notes", "" },
        { "busy", "app", "qmv://quill-verb", true, "C:\\Apps\\Q\\Q.exe", true, false, { 1, 2, 6 }, "Release notes",
            "" },
        { "app with launch path", "app", "qmv://q", true, "C:\\Apps\\Q\\Q.exe", false, false, { 1, 2, 5, 6, 3 },
            "Release notes", "Repair with latest installer..." },
        { "downloaded project", "project", "qmv://p", true, "C:\\P\\song.zdp", false, false, { 1, 2, 6 },
            "Show project file", "" },
        { "project to download", "project", "https://x.example.com/p.zdp", false, "", false, false, { 1, 6 },
            "Show project file", "" },
    };
    for (const auto& c : cases)
    {
        const auto items = productMenuItems (
            productWithDownload (c.kind, c.url), installedState (c.installed, c.launch), c.busy, c.preview);
        EXPECT_EQ (idsOf (items), c.ids) << c.name;
        EXPECT_EQ (captionOf (items, releaseNotesItem), c.firstCaption) << c.name;
        EXPECT_EQ (captionOf (items, restoreItem), c.restoreCaption) << c.name;
    }
    const auto items
        = productMenuItems (productWithDownload ("app", "qmv://q"), installedState (true, "C:\\Q.exe"), false, false);
    EXPECT_EQ (captionOf (items, openStartItem), "Open / start");
    EXPECT_EQ (captionOf (items, diagnosticsItem), "Copy product diagnostics");
    EXPECT_EQ (captionOf (items, uninstallItem), "Uninstall");
}

TEST (ProductActions, MenuResults)
{
    // Only result 1 depends on the project flag; 0, 4, 7 and -1 map to none.
    const std::tuple<int, bool, ProductMenuAction> cases[] = {
        { 0, false, ProductMenuAction::none },
        { 1, false, ProductMenuAction::showReleaseNotes },
        { 1, true, ProductMenuAction::revealProjectFile },
        { 2, false, ProductMenuAction::start },
        { 3, false, ProductMenuAction::confirmRemove },
        { 4, false, ProductMenuAction::none },
        { 5, false, ProductMenuAction::confirmRestore },
        { 6, true, ProductMenuAction::copyDiagnostics },
        { 7, false, ProductMenuAction::none },
        { -1, false, ProductMenuAction::none },
    };
    for (auto& [result, project, action] : cases)
        EXPECT_EQ (productMenuAction (result, project), action) << result;
}

TEST (ProductActions, OnlyWebAddressesAreOpened)
{
    // Accepted: only http or https, in any case, with a host after "//", plus port, query, escapes
    // and fragment. Rejected: empty hosts, a third slash, other schemes, drive and share paths,
    // bare names, leading or inner spaces, quotes, newlines and backslashes.
    const std::pair<const char*, bool> cases[] = {
        { "https://tessalymusic.com/app/", true },
        { "HTTP://example.com", true },
        { "http://127.0.0.1:47810/details.php?pro_id=a%20b#x", true },
        { "https://", false },
        { "https:///etc/passwd", false },
        { "file:///C:/Windows/System32/calc.exe", false },
        { "C:\\Windows\\System32\\calc.exe", false },
        { "\\\\server\\share\\tool.exe", false },
        { "//server/share", false },
        { "calc.exe", false },
        { "javascript:alert(1)", false },
        { "ms-settings:", false },
        { " https://example.com", false },
        { "https://example.com/a b", false },
        { "https://example.com/\"--x", false },
        { "https://example.com/\n", false },
        { "https:\\\\server\\share", false },
        { "", false },
    };
    for (auto& [address, web] : cases)
        EXPECT_EQ (isWebAddress (address), web) << address;

    auto product = productWithDownload ("web", {});
    product.openUrl = "https://app.example.com";
    product.page = "https://example.com/page";
    // A valid openUrl takes precedence over the page.
    EXPECT_EQ (webProductAddress (product), "https://app.example.com");
    product.openUrl = {};
    EXPECT_EQ (webProductAddress (product), "https://example.com/page");
    product.openUrl = "C:\\Windows\\notepad.exe"; // never falls back to the page either
    // An invalid openUrl yields an empty address, not the page, so openWebProduct returns false.
    EXPECT_EQ (webProductAddress (product), "");
    EXPECT_FALSE (openWebProduct (product));
}

TEST (ProductActions, DiagnosticsText)
{
    const auto product = productWithDownload ("plugin", "qmv://quill-verb");
    // The expected first line joins the fixed name in the string with build::version.
    const juce::String first = juce::String ("Tessaly Quillon ") + build::version;

    // Fixed line order: system, id, latest, installed version, and a file count taken from the
    // number of paths.
    EXPECT_EQ (productDiagnosticsText (product, installedState (true), "Windows 11"),
        first + "\nSystem: Windows 11\nProduct: quill-verb\nLatest: 1.3.0\nInstalled: 1.2.0\nFiles: 2");

    auto unknownVersion = installedState (true);
    unknownVersion.version = {};
    EXPECT_EQ (productDiagnosticsText (product, unknownVersion, "Windows 10"),
        first + "\nSystem: Windows 10\nProduct: quill-verb\nLatest: 1.3.0\nInstalled: \nFiles: 2");

    auto notInstalled = installedState (false);
    // Without paths the state reports "not detected" and zero files, even though a version is set.
    notInstalled.version = "9.9"; // a version without paths is not reported
    auto noLatest = product;
    noLatest.latestVersion = {};
    EXPECT_EQ (productDiagnosticsText (noLatest, notInstalled, "Unknown OS"),
        first + "\nSystem: Unknown OS\nProduct: quill-verb\nLatest: \nInstalled: not detected\nFiles: 0");

    // The framework's system name by default; never a path of the user's.
    const auto text = productDiagnosticsText (product, installedState (true));
    EXPECT_TRUE (text.contains ("\nSystem: " + juce::SystemStats::getOperatingSystemName() + "\n"));
    // Installed paths never appear in the text, and it has no trailing newline.
    EXPECT_FALSE (text.contains ("VST3"));
    EXPECT_FALSE (text.endsWith ("\n"));
}

TEST (ProductActions, StartingAProduct)
{
    // For an app the failure text names the product; for a project it is a fixed hint that ignores
    // the name.
    EXPECT_EQ (startFailureText (productWithDownload ("app", {})), "Could not start Quill Verb.");
    EXPECT_EQ (startFailureText (productWithDownload ("project", {})),
        "Open the downloaded .zdp from Tessaly Studio, or set Tessaly Studio as the default app for .zdp files.");

    test::TempFolder folder;
    // Rejected: an empty path, a relative path, a file that does not exist, and a folder.
    EXPECT_FALSE (startLaunchFile ("", false));
    EXPECT_FALSE (startLaunchFile ("relative/Q.exe", false));
    EXPECT_FALSE (startLaunchFile (folder.child ("deleted.exe").getFullPathName(), false));
    EXPECT_FALSE (startLaunchFile (folder.path().getFullPathName(), false)); // a folder is no program
    EXPECT_FALSE (revealInFileManager ("relative/song.zdp"));

#if !JUCE_WINDOWS
    // The program is started by its path as one argument: characters a shell would
    // act on stay part of the name.
    const auto marker = folder.child ("started");
    // The name holds ';' and a space; if a shell ran it, the part after ';' would create
    // injected.sh in the working directory.
    const auto program = folder.child ("Q; touch injected.sh");
    ASSERT_TRUE (
        program.replaceWithText ("#!/bin/sh\necho yes > \"" + marker.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));
    EXPECT_TRUE (startLaunchFile (program.getFullPathName(), false));
    // Polls up to 10000 until the marker exists, which shows the script ran under its full name.
    EXPECT_TRUE (test::pumpUntil ([&] { return marker.existsAsFile(); }, 10000));
    // The working directory is where a shell splitting the name would have created the file.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("injected.sh").exists());
#endif
}
