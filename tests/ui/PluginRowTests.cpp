/*
 * Checks the rules that turn a catalogue product and its installed state into a card's state,
 * status line, buttons, layout, progress bar and placeholder. Each rule is tested through a table
 * of cases run against the free functions. Item and Have describe a case, with defaults for a
 * plugin that has a Windows download at version 2.0, and makeProduct and makeInstalled turn them
 * into a CatalogProduct and an InstalledState. The later tests build real PluginRow cards with
 * FakeOwner as their listener, which records every request as a string. Clicks, busy transitions
 * and cancelling are then checked through the recorded requests and the card's own buttons.
 */
#include "ui/Look.h"
#include "ui/PluginRow.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
const char* const downloadUrl = "qmv://synth";

// Describes the product side of a case. The fields must stay in this order because the tables set
// them with designated initializers, which have to follow declaration order, as in { .windows =
// false, .required = true }.
struct Item
{
    juce::String kind { "plugin" };
    juce::String latest { "2.0" };
    bool windows = true;
    bool required = false;
    juce::String build {};
    juce::String name { "Synth One" };
    juce::String id { "synth" };
};

// The Mac download is always present. With windows = false the product therefore still has a
// download, only not for the platform the expectations assume, which is the one keyed "windows".
CatalogProduct makeProduct (const Item& item)
{
    CatalogProduct p;
    p.id = item.id;
    p.name = item.name;
    p.kind = item.kind;
    p.latestVersion = item.latest;
    p.requiredUpdate = item.required;
    p.buildNumber = item.build;
    if (item.windows)
        p.platformDownloads["windows"] = { "synth.zip", downloadUrl, "" };
    p.platformDownloads["mac"] = { "synth.dmg", "https://example.test/synth.dmg", "" };
    return p;
}

// Describes the installed side of a case. any decides whether an install path is recorded,
// separately from the version and launch texts.
struct Have
{
    bool any = false;
    juce::String version;
    juce::String launch;
};

// Version and launch are copied even when any is false, so a case can have a known version but no
// paths. The state table treats that case as Installable.
InstalledState makeInstalled (const Have& have)
{
    InstalledState s;
    if (have.any)
        s.paths.add ("C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group\\Synth One.vst3");
    s.version = have.version;
    s.launch = have.launch;
    return s;
}

// Nothing installed: no paths, and empty version and launch texts.
const Have nothing {};
// Installed with one recorded path. launch stays empty unless it is given, which keeps START
// hidden in the button table.
Have installedAt (const char* version, const char* launch = "")
{
    return { true, version, launch };
}

// Maps a state to its name so EXPECT_STREQ prints readable names on failure. "?" covers any value
// outside the listed enumerators.
const char* nameOf (RowState s)
{
    switch (s)
    {
    case RowState::NotForPlatform:
        return "NotForPlatform";
    case RowState::Installable:
        return "Installable";
    case RowState::UpToDate:
        return "UpToDate";
    case RowState::UpdateAvailable:
        return "UpdateAvailable";
    case RowState::InstalledVersionUnknown:
        return "InstalledVersionUnknown";
    case RowState::WebProduct:
        return "WebProduct";
    }
    return "?";
}

/** Records what the card asks of its owner. */
struct FakeOwner : PluginRow::Listener
{
    // Returned to a card that asks for all cards. The tests push in here the cards that a cancel
    // should reach.
    std::vector<PluginRow*> cards;
    // Holds each request as "verb id", in call order, so a test can compare the joined list with
    // one string.
    juce::StringArray calls;

    std::vector<PluginRow*> getAllCards () override { return cards; }
    void startProduct (const juce::String& id) override { calls.add ("start " + id); }
    void installProduct (const juce::String& id) override { calls.add ("install " + id); }
    void showProductMenu (PluginRow& card) override { calls.add ("menu " + card.product.id); }
    // Records the requested address and hands back an empty image.
    juce::Image getProductImage (const juce::String& address) override
    {
        calls.add ("image " + address);
        return {};
    }
};
} // namespace

TEST (PluginRowRules, StateFromInstalledAndLatestVersions)
{
    struct Case
    {
        const char* what;
        Item item;
        Have have;
        RowState expected;
    };
    // Kind is checked first. web is matched case-sensitively and wins over recorded paths, and a
    // project with paths is up to date whatever its versions. For plugins, paths mean installed.
    // Versions compare so that v2.0 equals 2.0.0 and 2.0-beta is older than 2.0, and an empty
    // version on either side gives InstalledVersionUnknown. A recorded install with no local
    // download still reports UpdateAvailable.
    const Case cases[] = {
        { "web product with recorded paths", { .kind = "web", .windows = false }, installedAt ("1.0"),
            RowState::WebProduct },
        { "web product, nothing installed", { .kind = "web", .windows = false }, nothing, RowState::WebProduct },
        { "kind compared exactly", { .kind = "Web", .windows = false }, nothing, RowState::NotForPlatform },
        { "installed newer than the catalogue", {}, installedAt ("2.1"), RowState::UpToDate },
        { "installed equal", { .latest = "v2.0" }, installedAt ("2.0.0"), RowState::UpToDate },
        { "installed older", {}, installedAt ("1.9"), RowState::UpdateAvailable },
        { "pre-release installed", {}, installedAt ("2.0-beta"), RowState::UpdateAvailable },
        { "installed version empty", {}, installedAt (""), RowState::InstalledVersionUnknown },
        { "latest version empty", { .latest = "" }, installedAt ("1.0"), RowState::InstalledVersionUnknown },
        { "version known but no paths", {}, { false, "1.0", "" }, RowState::Installable },
        { "project with paths, whatever its versions", { .kind = "project" }, installedAt ("1.0"), RowState::UpToDate },
        { "project not downloaded", { .kind = "project" }, nothing, RowState::Installable },
        { "nothing installed, download exists", {}, nothing, RowState::Installable },
        { "nothing installed, no download here", { .windows = false }, nothing, RowState::NotForPlatform },
        { "installed without a download here", { .windows = false }, installedAt ("1.0"), RowState::UpdateAvailable },
    };

    // Comparing names rather than enum values lets a failure print both states, with c.what naming
    // the row.
    for (const auto& c : cases)
        EXPECT_STREQ (nameOf (rowStateOf (makeProduct (c.item), makeInstalled (c.have))), nameOf (c.expected))
            << c.what;
}

TEST (PluginRowRules, RequiredUpdateAndMainActionEnablement)
{
    struct Case
    {
        const char* what;
        Item item;
        Have have;
        bool required;
        bool enabled;
    };
    // An update counts as required only when the install is older or of unknown version, a latest
    // version exists, and a download exists here. Nothing installed, up to date, no download or no
    // latest version all give false. The main action is off for an up-to-date theme and for a
    // plug-in with no download here.
    const Case cases[] = {
        { "required, older", { .required = true }, installedAt ("1.0"), true, true },
        { "required, version unknown", { .required = true }, installedAt (""), true, true },
        { "required but up to date", { .required = true }, installedAt ("2.0"), false, true },
        { "required, nothing installed", { .required = true }, nothing, false, true },
        { "required, no download here", { .windows = false, .required = true }, installedAt ("1.0"), false, false },
        { "required, no latest version", { .latest = "", .required = true }, installedAt ("1.0"), false, true },
        { "not required", {}, installedAt ("1.0"), false, true },
        { "web product without download", { .kind = "web", .windows = false }, nothing, false, true },
        { "up-to-date theme", { .kind = "theme" }, installedAt ("2.0"), false, false },
        { "theme with an update", { .kind = "theme" }, installedAt ("1.0"), false, true },
        { "plug-in without download", { .windows = false }, installedAt ("2.0"), false, false },
        { "project to download", { .kind = "project" }, nothing, false, true },
    };

    for (const auto& c : cases)
    {
        const auto product = makeProduct (c.item);
        const auto installed = makeInstalled (c.have);
        EXPECT_EQ (updateRequiredFor (product, installed), c.required) << c.what;
        EXPECT_EQ (mainActionEnabledFor (product, installed), c.enabled) << c.what;
    }
}

TEST (PluginRowRules, BusyCaptionsFromStepTexts)
{
    struct Case
    {
        const char* step;
        bool installed;
        const char* expected;
    };
    // Step texts match regardless of case and surrounding spaces. Removal words give UNINSTALLING,
    // and download, wait, check and load words give LOADING. Anything else, including an empty
    // text, gives INSTALLING or REINSTALLING depending on whether the product is installed.
    const Case cases[] = {
        { "Removing", true, "UNINSTALLING..." }, { "  UNINSTALL old files ", false, "UNINSTALLING..." },
        { "Downloading 12.5 MB", false, "LOADING..." }, { "Waiting", true, "LOADING..." },
        { "Checking", false, "LOADING..." }, { "Loading", false, "LOADING..." },
        { "Unpacking", false, "INSTALLING..." }, { "Unpacking", true, "REINSTALLING..." },
        { "Installed", false, "INSTALLING..." }, { "", true, "REINSTALLING..." },
        { "Removing download", false, "UNINSTALLING..." }, // the first rule wins
    };

    for (const auto& c : cases)
        EXPECT_EQ (busyCaptionFor (c.step, c.installed), c.expected) << '"' << c.step << '"';
}

TEST (PluginRowRules, ButtonsByState)
{
    struct Case
    {
        const char* what;
        Item item;
        Have have;
        bool busy;
        const char* step;
        const char* caption;
        const char* kind;
        bool enabled;
        bool startVisible;
    };
    // Idle captions follow the state. An up-to-date product with a launch path shows START as its
    // main action, otherwise REINSTALL as a ghost button. START appears as a second button only
    // for a non-required update with a launch path. While busy the caption comes from the step
    // text, and the ghost button stays enabled so it can stop the job, even with no download here.
    const Case cases[] = {
        { "web product with recorded paths", { .kind = "web", .windows = false }, installedAt ("1.0"), false, "",
            "OPEN", "solid", true, false },
        { "nothing for this system", { .windows = false }, nothing, false, "", "NOT FOR WINDOWS YET", "ghost", false,
            false },
        { "installable", {}, nothing, false, "", "INSTALL", "solid", true, false },
        { "update", {}, installedAt ("1.9"), false, "", "UPDATE", "solid", true, false },
        { "update with launch path", {}, installedAt ("1.9", "C:\\a.exe"), false, "", "UPDATE", "solid", true, true },
        { "version unknown", {}, installedAt (""), false, "", "UPDATE", "solid", true, false },
        { "required update hides START", { .required = true }, installedAt ("1.9", "C:\\a.exe"), false, "",
            "UPDATE REQUIRED", "solid", true, false },
        { "up to date, no launch path", {}, installedAt ("2.0"), false, "", "REINSTALL", "ghost", true, false },
        { "up to date, launch path", {}, installedAt ("2.0", "C:\\a.exe"), false, "", "START", "solid", true, false },
        { "up to date, no download here", { .windows = false }, installedAt ("2.0"), false, "", "REINSTALL", "ghost",
            false, false },
        { "up-to-date theme", { .kind = "theme" }, installedAt ("2.0"), false, "", "INSTALLED", "ghost", false, false },
        { "project downloaded", { .kind = "project" }, installedAt ("", "C:\\p.zdp"), false, "",
            "OPEN IN TESSALY STUDIO", "solid", true, false },
        { "project not downloaded", { .kind = "project" }, nothing, false, "", "DOWNLOAD", "solid", true, false },
        { "busy install", {}, nothing, true, "Waiting", "LOADING...", "ghost", true, false },
        { "busy removal with launch path", {}, installedAt ("2.0", "C:\\a.exe"), true, "Removing", "UNINSTALLING...",
            "ghost", true, false },
        { "busy without download here", { .windows = false }, installedAt ("1.0"), true, "Unpacking", "REINSTALLING...",
            "ghost", true, false },
    };

    for (const auto& c : cases)
    {
        const auto b = cardButtonsFor (makeProduct (c.item), makeInstalled (c.have), c.busy, c.step);
        EXPECT_EQ (b.mainCaption, c.caption) << c.what;
        EXPECT_EQ (b.mainKind, c.kind) << c.what;
        EXPECT_EQ (b.mainEnabled, c.enabled) << c.what;
        EXPECT_EQ (b.startVisible, c.startVisible) << c.what;
        // The menu button is disabled exactly while the card is busy, and only a busy card carries
        // the stop tooltip.
        EXPECT_EQ (b.moreEnabled, !c.busy) << c.what;
        EXPECT_EQ (b.mainTooltip, c.busy ? "Click to stop this operation" : "") << c.what;
    }
}

TEST (PluginRowRules, StatusRowTextsColoursAndDots)
{
    struct Case
    {
        const char* what;
        Item item;
        Have have;
        const char* text;
        juce::Colour colour;
        bool filled;
    };
    // Status fields are separated by two spaces, and an update shows old > new. An unknown version
    // reads as installed in green even when the update is required. A build number is added only
    // for the app and daw kinds, installed or not.
    const Case cases[] = {
        { "no download here", { .windows = false }, nothing, "NO WINDOWS VERSION YET", palette::muted, false },
        { "installable", {}, nothing, "NOT INSTALLED", palette::muted, false },
        { "up to date", {}, installedAt ("2.1"), "INSTALLED  v2.1", palette::green, true },
        { "update", {}, installedAt ("1.9"), "UPDATE  v1.9  >  v2.0", palette::amber, true },
        { "required update", { .required = true }, installedAt ("1.9"), "REQUIRED UPDATE  v1.9  >  v2.0", palette::red,
            true },
        { "version unknown", {}, installedAt (""), "INSTALLED  (version unknown)", palette::green, true },
        { "required, version unknown", { .required = true }, installedAt (""), "INSTALLED  (version unknown)",
            palette::green, true },
        { "web product", { .kind = "web", .windows = false }, nothing, "RUNS IN YOUR BROWSER", palette::gold, true },
        { "project downloaded", { .kind = "project" }, installedAt (""), "DOWNLOADED", palette::green, true },
        { "project available", { .kind = "project" }, nothing, "AVAILABLE TO DOWNLOAD", palette::muted, false },
        { "app with build number", { .kind = "app", .build = "512" }, installedAt ("2.0"),
            "INSTALLED  v2.0  |  BUILD:512", palette::green, true },
        { "DAW with build number, not installed", { .kind = "daw", .build = "77" }, nothing,
            "NOT INSTALLED  |  BUILD:77", palette::muted, false },
        { "plug-in ignores its build number", { .build = "512" }, nothing, "NOT INSTALLED", palette::muted, false },
    };

    for (const auto& c : cases)
    {
        const auto status = cardStatusFor (makeProduct (c.item), makeInstalled (c.have));
        EXPECT_EQ (status.text, c.text) << c.what;
        EXPECT_EQ (status.colour, c.colour) << c.what;
        EXPECT_EQ (status.filledDot, c.filled) << c.what;
    }

    // With no argument the running platform is named. The expectations assume it is Windows, like
    // the other tables.
    EXPECT_EQ (platformDisplayName (), "Windows");
    EXPECT_EQ (platformDisplayName ("mac"), "Mac");
    EXPECT_EQ (platformDisplayName ("linux"), "Linux");
}

TEST (PluginRowRules, LayoutOfPictureTextsAndButtons)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int w, h;
        bool start;
        R image, text, more, main, startButton;
    };
    // At 270 x 302 the 12 px margins leave 246 px. The button row sits at y 254 = 302 - 12 - 36.
    // The text runs from 143, below a 121 px picture and a 10 px gap, down to 246, which is 8 px
    // above the buttons. With START the row splits into 157 + 8 + 81. For widths 200 to 400 the
    // more button's x is w - 50.
    const Case cases[] = {
        // Grid card heights: the picture is 100 to 132 px high depending on the width.
        { 270, 302, true, { 12, 12, 246, 121 }, { 12, 143, 246, 103 }, { 220, 20, 30, 28 }, { 12, 254, 157, 36 },
            { 177, 254, 81, 36 } },
        { 400, 302, false, { 12, 12, 376, 132 }, { 12, 154, 376, 92 }, { 350, 20, 30, 28 }, { 12, 254, 376, 36 }, {} },
        { 200, 302, false, { 12, 12, 176, 100 }, { 12, 122, 176, 124 }, { 150, 20, 30, 28 }, { 12, 254, 176, 36 }, {} },
        // Too small for the parts: everything shrinks to what fits, nothing negative.
        { 30, 40, true, { 12, 12, 6, 16 }, { 12, 28, 6, 0 }, { -20, 20, 30, 28 }, { 12, 12, 4, 16 },
            { 18, 12, 0, 16 } },
        { 0, 0, false, { 12, 12, 0, 0 }, { 12, 12, 0, 0 }, { -26, 20, 30, 28 }, { 12, 12, 0, 0 }, {} },
    };

    // In the too-small cases every width and height comes out zero or more, and only the more
    // button's x goes negative.
    for (const auto& c : cases)
    {
        const auto l = cardLayoutFor (c.w, c.h, c.start);
        const auto where = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (l.imageArea, c.image) << where;
        EXPECT_EQ (l.textArea, c.text) << where;
        EXPECT_EQ (l.moreButton, c.more) << where;
        EXPECT_EQ (l.mainButton, c.main) << where;
        EXPECT_EQ (l.startButton, c.startButton) << where;
    }
}

TEST (PluginRowRules, BottomZoneAndProgressBar)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int w, h;
        double progress;
        juce::uint32 millis;
        R fill, label;
        const char* percent;
    };
    // At 282 x 302 the bar spans 258 px from x 12 at y 226. The fill is progress times 258, so 0.5
    // gives 129, 0.857 gives 221, and 1.5 is capped at 258 while its label still reads 150%. A
    // negative progress is indeterminate: a 64 px segment that sits at 108 at 700 ms, and at 60 at
    // both 350 ms and 7350 ms.
    const Case cases[] = {
        { 282, 302, 0.5, 0, { 12, 226, 129, 3 }, { 12, 232, 258, 18 }, "50%" },
        { 282, 302, 0.0, 0, { 12, 226, 0, 3 }, { 12, 232, 258, 18 }, "0%" },
        { 282, 302, 0.857, 0, { 12, 226, 221, 3 }, { 12, 232, 258, 18 }, "86%" },
        { 282, 302, 1.5, 0, { 12, 226, 258, 3 }, { 12, 232, 258, 18 }, "150%" },
        // Indeterminate: a quarter-width segment sweeping once every 1400 ms.
        { 282, 302, -1.0, 0, { 12, 226, 64, 3 }, { 12, 232, 258, 18 }, "" },
        { 282, 302, -1.0, 700, { 108, 226, 64, 3 }, { 12, 232, 258, 18 }, "" },
        { 282, 302, -1.0, 1400 * 5 + 350, { 60, 226, 64, 3 }, { 12, 232, 258, 18 }, "" },
        // A card too low for the zone: nothing of it takes space.
        { 282, 50, 0.5, 0, { 12, 12, 129, 0 }, { 12, 12, 258, 0 }, "50%" },
    };

    for (const auto& c : cases)
    {
        const auto zone = cardBottomZoneFor (c.w, c.h, c.progress, c.millis);
        const auto where = juce::String (c.progress) + " at " + juce::String ((int)c.millis);
        EXPECT_EQ (zone.fill, c.fill) << where;
        EXPECT_EQ (zone.label, c.label) << where;
        // The track always starts at x 12 with the zone's top and width and the fill's height, so
        // it marks the full length the fill can grow into.
        EXPECT_EQ (zone.track, (R { 12, zone.zone.getY (), zone.zone.getWidth (), c.fill.getHeight () })) << where;
        EXPECT_EQ (progressPercentText (c.progress), c.percent) << where;
    }
    // The zone is 28 px high and ends at y 254, where the button row begins.
    EXPECT_EQ (cardBottomZoneFor (282, 302, 0.5, 0).zone, (R { 12, 226, 258, 28 }));
}

TEST (PluginRowRules, PlaceholderFollowsTheIdAlone)
{
    // The hash and the generator written out as the placeholder is defined, independent of the framework.
    const auto expectedFor = [] (const juce::String& id)
    {
        // A polynomial hash over decoded characters, h = 101 * h + code point, wrapping in 64
        // bits. For "x" it is 120.
        juce::uint64 h = 0;
        for (auto t = id.getCharPointer (); !t.isEmpty ();)
            h = 101 * h + (juce::uint64)t.getAndAdvance ();

        // Keeps the low 32 bits, reads them as a signed int and sign-extends them to 64 bits. An
        // id whose low word has its top bit set therefore gives a huge seed, and the loop below
        // requires such an id.
        auto seed = (juce::uint64) (juce::int64) (juce::int32) (juce::uint32)h;
        std::array<int, 56> halves {};
        for (auto& half : halves)
        {
            // One 48-bit linear congruential step. Then the top 32 of those 48 bits times 30,
            // shifted down by 32, gives 0 to 29, and adding 5 gives 5 to 34, the range checked
            // below.
            seed = (seed * 0x5DEECE66Dull + 11) & ((1ull << 48) - 1);
            half = (int)(((juce::uint64) (juce::uint32) (seed >> 16) * 30) >> 32) + 5;
        }
        // Odd hashes take the violet accent and even ones gold, so "x" at 120 is gold.
        return std::pair { (h & 1) != 0 ? palette::violet : palette::gold, halves };
    };

    bool sawViolet = false, sawGold = false, sawNegativeSeed = false;
    // The ids include the empty string and a non-ASCII one so that both accents and a negative
    // seed occur. The non-ASCII literal is split after its escapes because a hex escape would
    // otherwise swallow the following b and e.
    for (const auto* id : { "synth", "drum-kit", "tessaly-studio", "tq-verb", "x", "",
             "\xc3\xbc"
             "ber" })
    {
        const auto text = juce::String::fromUTF8 (id);
        CatalogProduct product;
        product.id = text;
        product.name = "Name";
        const auto placeholder = cardPlaceholderFor (product);
        const auto [accent, halves] = expectedFor (text);
        EXPECT_EQ (placeholder.accent, accent) << id;
        EXPECT_EQ (placeholder.barHalves, halves) << id;
        for (auto half : placeholder.barHalves)
            EXPECT_TRUE (half >= 5 && half < 35) << id;

        // Same id, other texts: the same placeholder.
        auto other = product;
        other.name = "Other";
        other.description = "Other";
        EXPECT_EQ (cardPlaceholderFor (other).barHalves, placeholder.barHalves) << id;

        (accent == palette::violet ? sawViolet : sawGold) = true;
        // The sign of the seed is read from hashCode64, which relies on it matching the hash
        // written out above.
        sawNegativeSeed = sawNegativeSeed || (juce::int32)text.hashCode64 () < 0;
    }
    EXPECT_TRUE (sawViolet && sawGold && sawNegativeSeed) << "the ids should cover both accents and a negative seed";

    struct LetterCase
    {
        const char* kind;
        const char* name;
        const char* letter;
    };
    // The letter is the name's first character in upper case. Digits are kept, and an empty name
    // gives no letter. The project row expects T instead.
    const LetterCase letters[] = {
        { "plugin", "zebra Synth", "Z" },
        { "project", "my Beat", "T" },
        { "app", "", "" },
        { "theme", "9 Lives", "9" },
    };
    for (const auto& c : letters)
    {
        CatalogProduct product;
        product.kind = c.kind;
        product.name = c.name;
        EXPECT_EQ (cardPlaceholderFor (product).letter, c.letter) << c.kind << " " << c.name;
    }
}

//==============================================================================
namespace
{
// card is declared after owner, so it is destroyed first and never outlives the listener it points
// to.
struct CardFixture : testing::Test
{
    FakeOwner owner;
    PluginRow card { &owner, makeProduct ({}) };

    CardFixture ()
    {
        // 282 x 302 is the size the bottom-zone table uses, giving a 258 px content width.
        card.setSize (282, 302);
        // Registered so that getAllCards includes this card when a cancel spreads to the cards of
        // one id.
        owner.cards.push_back (&card);
    }
};
} // namespace

TEST_F (CardFixture, CreatedIdleWithItsButtons)
{
    EXPECT_FALSE (card.isBusy ());
    EXPECT_EQ (card.getProgress (), 0.0);
    EXPECT_TRUE (card.getOperationText ().isEmpty () && card.getStatusText ().isEmpty ());
    EXPECT_FALSE (card.cancelFlag->load ());
    EXPECT_TRUE (card.installed.paths.isEmpty ());
    // The default product has a Windows download and nothing is installed, so the card starts
    // Installable.
    EXPECT_EQ (card.getState (), RowState::Installable);

    EXPECT_EQ (card.startButton.getButtonText (), "START");
    EXPECT_EQ (card.moreButton.getButtonText (), "...");
    EXPECT_TRUE (card.moreButton.getTooltip ().isNotEmpty ());
    for (auto* button : { &card.mainButton, &card.startButton, &card.moreButton })
        EXPECT_EQ (button->getParentComponent (), &card);
    // At 282 wide the picture gets 126 px of height, between the 121 px at 270 and the 132 px cap
    // at 400.
    EXPECT_EQ (card.getImageArea (), (juce::Rectangle<int> { 12, 12, 258, 126 }));
}

TEST_F (CardFixture, BusyProgressAndStatusTransitions)
{
    // Up to date with a launch path, so the idle caption is START.
    card.setInstalledState (makeInstalled (installedAt ("2.0", "C:\\synth.exe")));
    card.setStatusText ("Could not start Synth One.");
    EXPECT_EQ (card.mainButton.getButtonText (), "START");

    // Progress reports that come after the job ended change nothing.
    card.setProgress (0.4, "Downloading");
    // setProgress is ignored while the card is not busy, so progress stays 0 and the caption stays
    // START.
    EXPECT_EQ (card.getProgress (), 0.0);
    EXPECT_EQ (card.mainButton.getButtonText (), "START");

    card.setBusy (true, "Waiting");
    EXPECT_TRUE (card.isBusy ());
    // Going busy clears the status text and resets progress, and the step text picks the caption.
    EXPECT_TRUE (card.getStatusText ().isEmpty ());
    EXPECT_EQ (card.getProgress (), 0.0);
    EXPECT_EQ (card.mainButton.getButtonText (), "LOADING...");
    EXPECT_EQ (card.mainButton.getTooltip (), "Click to stop this operation");
    EXPECT_TRUE (card.mainButton.isEnabled ());
    EXPECT_FALSE (card.moreButton.isEnabled ());
    // START is hidden while busy, even though the product could be started.
    EXPECT_FALSE (card.startButton.isVisible ());

    struct Step
    {
        double fraction;
        const char* text;
        const char* caption;
    };
    // A negative fraction is stored as given. Captions follow busyCaptionFor with installed true,
    // so Unpacking and Installing read REINSTALLING.
    const Step steps[] = {
        { 0.3, "Downloading 3.1 MB", "LOADING..." },
        { -1.0, "Unpacking", "REINSTALLING..." },
        { 0.92, "Installing", "REINSTALLING..." },
    };
    for (const auto& s : steps)
    {
        card.setProgress (s.fraction, s.text);
        EXPECT_EQ (card.getProgress (), s.fraction) << s.text;
        EXPECT_EQ (card.getOperationText (), s.text);
        EXPECT_EQ (card.mainButton.getButtonText (), s.caption) << s.text;
    }

    // A message set while busy stays when the card turns idle.
    card.setStatusText ("Stopped early");
    card.setBusy (false, {});
    EXPECT_FALSE (card.isBusy ());
    // Going idle sets progress to 1.0, clears the operation text and restores the idle buttons.
    EXPECT_EQ (card.getProgress (), 1.0);
    EXPECT_TRUE (card.getOperationText ().isEmpty ());
    EXPECT_EQ (card.getStatusText (), "Stopped early");
    EXPECT_EQ (card.mainButton.getButtonText (), "START");
    EXPECT_TRUE (card.mainButton.getTooltip ().isEmpty ());
    EXPECT_TRUE (card.moreButton.isEnabled ());
}

TEST_F (CardFixture, InstalledStateDrivesButtonsAndLayout)
{
    card.setInstalledState (makeInstalled (installedAt ("1.0", "C:\\synth.exe")));
    EXPECT_EQ (card.getState (), RowState::UpdateAvailable);
    EXPECT_EQ (card.mainButton.getButtonText (), "UPDATE");
    ASSERT_TRUE (card.startButton.isVisible ());
    // At 282 wide the button row is 258 px: 165 for UPDATE, an 8 px gap, then 85 for START.
    EXPECT_EQ (card.mainButton.getBounds (), (juce::Rectangle<int> { 12, 254, 165, 36 }));
    EXPECT_EQ (card.startButton.getBounds (), (juce::Rectangle<int> { 185, 254, 85, 36 }));

    // A catalogue that now requires the update: the grid replaces the product, then refreshes.
    card.product.requiredUpdate = true;
    // refreshButtons recomputes the buttons from the changed product and the current installed
    // state.
    card.refreshButtons ();
    EXPECT_TRUE (card.isUpdateRequired ());
    EXPECT_EQ (card.mainButton.getButtonText (), "UPDATE REQUIRED");
    EXPECT_FALSE (card.startButton.isVisible ());
    // Without START the main button spans the full 258 px.
    EXPECT_EQ (card.mainButton.getBounds (), (juce::Rectangle<int> { 12, 254, 258, 36 }));

    // An empty installed state has no paths, so the card is Installable again and no longer counts
    // as required.
    card.setInstalledState ({});
    EXPECT_EQ (card.getState (), RowState::Installable);
    EXPECT_EQ (card.mainButton.getButtonText (), "INSTALL");
    EXPECT_FALSE (card.isUpdateRequired ());
}

TEST_F (CardFixture, CancelFlagIsSharedWithTheJobAndOutlivesTheCard)
{
    // other shares card's default id, while differentCase differs from it only in letter case.
    auto other = std::make_unique<PluginRow> (&owner, makeProduct ({}));
    PluginRow differentCase (&owner, makeProduct ({ .id = "Synth" }));
    owner.cards.push_back (&differentCase);
    owner.cards.push_back (other.get ());

    // This copy of the flag handle stands for a job that was queued earlier for the other card.
    const auto jobCopy = other->cancelFlag; // what a queued job holds
    card.setBusy (true, "Waiting");
    // A click while busy cancels instead of asking the owner: every card the owner lists under the
    // same id has its flag set.
    card.mainButton.onClick ();

    EXPECT_TRUE (card.cancelFlag->load ());
    EXPECT_TRUE (jobCopy->load ()) << "every card of the product id is stopped";
    EXPECT_FALSE (differentCase.cancelFlag->load ()) << "ids are compared exactly";
    EXPECT_TRUE (owner.calls.isEmpty ());

    // The card leaves the owner's list before it is destroyed, so getAllCards never hands out a
    // pointer to it afterwards.
    owner.cards.pop_back ();
    other.reset ();
    EXPECT_TRUE (jobCopy->load ());

    // The install flow clears the flag before it queues the next job.
    card.cancelFlag->store (false);
    // requestCancel sets this card's flag directly, without a click.
    card.requestCancel ();
    EXPECT_TRUE (card.cancelFlag->load ());
}

TEST (PluginRowClicks, ButtonsAskTheOwner)
{
    struct Case
    {
        const char* what;
        Item item;
        Have have;
        const char* expected; // empty: nothing asked
    };
    // Idle clicks on web products, startable installs and downloaded projects ask startProduct.
    // Install, update, reinstall and project download ask installProduct. An up-to-date theme asks
    // nothing.
    const Case cases[] = {
        { "web product opens", { .kind = "web", .windows = false }, nothing, "start synth" },
        { "web product with paths opens", { .kind = "web" }, installedAt ("1.0", "C:\\x.exe"), "start synth" },
        { "started when up to date", {}, installedAt ("2.0", "C:\\synth.exe"), "start synth" },
        { "installs", {}, nothing, "install synth" },
        { "updates", {}, installedAt ("1.0", "C:\\synth.exe"), "install synth" },
        { "reinstalls", {}, installedAt ("2.0"), "install synth" },
        { "up-to-date theme does nothing", { .kind = "theme" }, installedAt ("2.0"), "" },
        { "opens a downloaded project", { .kind = "project" }, installedAt ("", "C:\\p.zdp"), "start synth" },
        { "downloads a project", { .kind = "project" }, nothing, "install synth" },
    };

    for (const auto& c : cases)
    {
        // A fresh owner for each case, so calls holds only that card's request.
        FakeOwner owner;
        PluginRow card (&owner, makeProduct (c.item));
        card.setInstalledState (makeInstalled (c.have));
        card.mainButton.onClick ();
        EXPECT_EQ (owner.calls.joinIntoString ("|"), c.expected) << c.what;
    }

    FakeOwner owner;
    PluginRow card (&owner, makeProduct ({}));
    // The handlers are called directly, so START asks the owner even though it is hidden for an
    // Installable card.
    card.startButton.onClick ();
    card.moreButton.onClick ();
    EXPECT_EQ (owner.calls.joinIntoString ("|"), "start synth|menu synth");

    // A null owner is allowed. An idle click asks no one, and a busy click still sets the card's
    // own flag.
    PluginRow orphan (nullptr, makeProduct ({}));
    orphan.mainButton.onClick (); // no owner: nothing to ask, nothing breaks
    orphan.setBusy (true, "Waiting");
    orphan.mainButton.onClick ();
    EXPECT_TRUE (orphan.cancelFlag->load ());
}
