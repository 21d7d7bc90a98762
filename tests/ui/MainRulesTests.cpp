/*
 * Checks the pure decision helpers behind the main window: which message an empty list shows, when
 * the publish hint appears, when an automatic refresh may run, how install ids are split, the
 * banner texts and when a self-update starts. Each test fills a plain facts struct and compares
 * the helper's result with a fixed expected value. The blocker tests copy one passing state and
 * change a single field per case, so each condition is shown to block the result on its own.
 */
#include "ui/MainRules.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (MainRules, EmptyListMessageTable)
{
    using S = LibrarySection;
    using F = ListFilter;
    // The rows show the precedence of the rules. The loading message appears only while no card
    // exists, so row two, loading with a card, already gives the plugins "nothing published" text.
    // With no card at all, the filter and search do not matter (row seven). The Updates filter
    // gives "up to date" whether or not a card is on the page. A non-empty search with cards on
    // the page gives "NOTHING FOUND".
    const struct
    {
        bool loading, anyCard, onPage;
        S section;
        F filter;
        bool searchEmpty;
        const char* message;
    } cases[] = {
        { true, false, false, S::Plugins, F::All, true, "LOADING TESSALY QUILLON STORE ..." },
        { true, true, false, S::Plugins, F::All, true, "NO PRODUCTS PUBLISHED TO TESSALY QUILLON YET" },
        { false, true, false, S::ProjectFiles, F::Installed, true, "NO DOWNLOADED PROJECTS" },
        { false, true, true, S::ProjectFiles, F::All, true, "NO PROJECT FILES PUBLISHED YET" },
        { false, true, true, S::ProjectFiles, F::All, false, "NOTHING FOUND" },
        { false, false, false, S::Plugins, F::All, true, "NO PRODUCTS PUBLISHED TO TESSALY QUILLON YET" },
        { false, false, false, S::Applications, F::Updates, false, "NO APPS PUBLISHED TO TESSALY QUILLON YET" },
        { false, false, false, S::Themes, F::All, true, "NO PRODUCTS TO SHOW" },
        { false, true, true, S::Applications, F::All, true, "NO APPS PUBLISHED YET" },
        { false, true, true, S::Themes, F::All, true, "NO THEMES PUBLISHED YET" },
        { false, true, true, S::Themes, F::All, false, "NOTHING FOUND" },
        { false, true, true, S::Themes, F::Installed, true, "NOTHING INSTALLED YET" },
        { false, true, true, S::Themes, F::Updates, true, "EVERYTHING IS UP TO DATE" },
        { false, true, false, S::Themes, F::Updates, true, "EVERYTHING IS UP TO DATE" },
    };
    for (auto& c : cases)
    {
        EmptyListFacts facts;
        facts.loading = c.loading;
        facts.anyCard = c.anyCard;
        facts.anyCardOnPage = c.onPage;
        facts.section = c.section;
        facts.filter = c.filter;
        facts.searchEmpty = c.searchEmpty;
        // The expected text is streamed after each comparison, so a failing row names itself.
        EXPECT_EQ (emptyListMessage (facts), juce::String (c.message)) << c.message;
    }

    // The defaults serve as the plugins case. The hint shows only when the second argument is
    // false, and setting loading or choosing the themes section turns it off.
    EmptyListFacts plugins;
    EXPECT_TRUE (showsPublishHint (plugins, false));
    EXPECT_FALSE (showsPublishHint (plugins, true));
    plugins.loading = true;
    EXPECT_FALSE (showsPublishHint (plugins, false));
    EmptyListFacts themes;
    themes.section = LibrarySection::Themes;
    EXPECT_FALSE (showsPublishHint (themes, false));
}

// displayPath and footerText with each system's own paths are in
// tests/ui/MainRulesTests_<system>.cpp.

TEST (MainRules, AutomaticRefreshWaitsForEverything)
{
    // now equal to nextRefreshTime counts as due, so the due moment itself allows a refresh.
    RefreshGate due;
    due.now = 1000;
    due.nextRefreshTime = 1000;
    EXPECT_TRUE (shouldRefreshAutomatically (due));

    // Each lambda moves one field away from the due state, and the loop applies exactly one lambda
    // to a fresh copy. The last one sets the time half a second before the due time, so even a
    // fraction early blocks the refresh.
    const std::function<void (RefreshGate&)> blockers[] = {
        [] (RefreshGate& g) { g.preview = true; },
        [] (RefreshGate& g) { g.restorePending = true; },
        [] (RefreshGate& g) { g.builtInAddress = false; },
        [] (RefreshGate& g) { g.loading = true; },
        [] (RefreshGate& g) { g.anyCardBusy = true; },
        [] (RefreshGate& g) { g.selfUpdating = true; },
        [] (RefreshGate& g) { g.now = 999.5; },
    };
    for (size_t i = 0; i < std::size (blockers); ++i)
    {
        auto gate = due;
        blockers[i](gate);
        EXPECT_FALSE (shouldRefreshAutomatically (gate)) << "blocker " << i;
    }
}

TEST (MainRules, InstallIdsSplitAtEveryComma)
{
    // Splitting happens at every comma, with no trimming and no quote handling. "a,,b," gives four
    // pieces, including the empty middle and trailing ones, and "\"a,b\"" gives two pieces with
    // the quotes kept.
    EXPECT_EQ (splitInstallIds ("aurum-comp"), juce::StringArray ({ "aurum-comp" }));
    EXPECT_EQ (splitInstallIds ("a, b"), juce::StringArray ({ "a", " b" }));
    EXPECT_EQ (splitInstallIds ("a,,b,"), juce::StringArray ({ "a", "", "b", "" }));
    EXPECT_EQ (splitInstallIds ("\"a,b\""), juce::StringArray ({ "\"a", "b\"" }));
}

TEST (MainRules, Banners)
{
    // True selects the could-not-load wording and false the offline wording; both append the given
    // error text unchanged.
    EXPECT_EQ (offlineBannerText (true, "Could not reach the Tessaly Music Group server."),
        "The plugin list could not be loaded: Could not reach the Tessaly Music Group server.");
    EXPECT_EQ (offlineBannerText (false, "E."), "Offline: showing the list from last time. E.");
    EXPECT_EQ (versionBannerText ("1.0.3", "1.0.2"), "Tessaly Quillon 1.0.3 is available (you have 1.0.2).");

    // A leading "v" is accepted ("v1.1" is newer than "1.0.2"). An equal version, a version with a
    // "-beta" suffix and an empty string are not offered.
    EXPECT_TRUE (offersNewerProgram ("1.0.3", "1.0.2"));
    EXPECT_TRUE (offersNewerProgram ("v1.1", "1.0.2"));
    EXPECT_FALSE (offersNewerProgram ("1.0.2", "1.0.2"));
    EXPECT_FALSE (offersNewerProgram ("1.0.2-beta", "1.0.2"));
    EXPECT_FALSE (offersNewerProgram ("", "1.0.2"));

    // A newer hub version plus a download URL, with every other field at its default, is enough to
    // start the update against "1.0.2".
    SelfUpdateFacts start;
    start.hubVersion = "1.0.3";
    start.hubDownloadUrl = "https://example.invalid/hub.zip";
    EXPECT_TRUE (startsSelfUpdate (start, "1.0.2"));

    // Blocked by: a cached catalogue, no URL, a busy card, a program already started as updated,
    // the same version having failed before, no newer version, or a catalogue that is not the
    // built-in one.
    const std::function<void (SelfUpdateFacts&)> blockers[] = {
        [] (SelfUpdateFacts& f) { f.fromCache = true; },
        [] (SelfUpdateFacts& f) { f.hubDownloadUrl = {}; },
        [] (SelfUpdateFacts& f) { f.anyCardBusy = true; },
        [] (SelfUpdateFacts& f) { f.startedUpdated = true; },
        [] (SelfUpdateFacts& f) { f.failedVersion = "1.0.3"; },
        [] (SelfUpdateFacts& f) { f.hubVersion = "1.0.2"; },
        [] (SelfUpdateFacts& f) { f.builtInCatalogue = false; },
    };
    for (size_t i = 0; i < std::size (blockers); ++i)
    {
        auto facts = start;
        blockers[i](facts);
        EXPECT_FALSE (startsSelfUpdate (facts, "1.0.2")) << "blocker " << i;
    }
    // A failure recorded for another version (1.0.1) does not block the update to 1.0.3.
    start.failedVersion = "1.0.1";
    EXPECT_TRUE (startsSelfUpdate (start, "1.0.2"));
}
