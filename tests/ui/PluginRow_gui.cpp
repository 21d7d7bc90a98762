/*
 * Renders PluginRow cards with the program's Look at a fixed 282×302 size and checks chosen
 * pixels: the border and status dot for each install state, placeholder art that depends only on
 * the id, fetched artwork letterboxed in the well colour, and the progress bar and status message
 * in the bottom zone. The CardPainting fixture makes the Look the default for the length of each
 * test, so every card snapshot uses it. shoot sizes the card, refreshes its buttons, takes the
 * snapshot and optionally writes it out as a PNG. PictureOwner acts as each card's listener: it
 * records every artwork address asked of it and returns whatever picture the test has placed in
 * it.
 */
#include "ui/Look.h"
#include "ui/PluginRow.h"

#include <gtest/gtest.h>

#include <optional>

using namespace t0rv4;

// Cards painted for real, with the program's look: one image per state goes to
// TQ_CARD_SHOTS (when set) so that they can be looked at.
namespace
{
// The colour the test expects in the bands around a fitted picture, compared within the default
// tolerance of 3 per channel.
const juce::Colour pictureWell { 0xff08070a };

// Listener stub whose action callbacks do nothing, so only image requests have an effect.
struct PictureOwner : PluginRow::Listener
{
    // Returned for every address; it stays a default Image until a test assigns one.
    juce::Image picture;
    // Every requested address in order, duplicates kept, so tests can check both that nothing was
    // asked and exactly what was asked.
    juce::StringArray asked;

    std::vector<PluginRow*> getAllCards () override { return {}; }
    void startProduct (const juce::String&) override { }
    void installProduct (const juce::String&) override { }
    void showProductMenu (PluginRow&) override { }
    juce::Image getProductImage (const juce::String& address) override
    {
        asked.add (address);
        return picture;
    }
};

CatalogProduct product (const juce::String& id, const juce::String& kind = "plugin")
{
    CatalogProduct p;
    p.id = id;
    p.kind = kind;
    p.name = "Aurora Synth";
    p.subtitle = "Wavetable synthesiser";
    p.description = "Lush pads and sharp leads from a dual wavetable engine with a modulation matrix.";
    p.latestVersion = "2.0";
    p.platformDownloads["windows"] = { "aurora.zip", "qmv://" + id, "" };
    return p;
}

// Installed state with one plugin path; the empty default launch means there is no program to
// start.
InstalledState installedAt (const juce::String& version, const juce::String& launch = {})
{
    return { version, { "C:\\Plugins\\Aurora.vst3" }, launch };
}

// Compares red, green and blue only, ignoring alpha, each within the tolerance; with tolerance 3,
// 100 against 103 passes but 100 against 104 fails.
testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getRed (), expected.getRed ()) && close (actual.getGreen (), expected.getGreen ())
        && close (actual.getBlue (), expected.getBlue ()))
        return testing::AssertionSuccess ();
    return testing::AssertionFailure () << actual.toDisplayString (true) << " is not "
                                        << expected.toDisplayString (true);
}

struct CardPainting : testing::Test
{
    Look look;
    PictureOwner owner;

    // Set before any PluginRow is built in a test body, so cards pick up this look; cleared in the
    // destructor so the default does not keep pointing at the destroyed member.
    CardPainting () { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~CardPainting () override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Image shoot (PluginRow& card, const juce::String& name)
    {
        // The size must be set before refreshButtons and the snapshot, because the tests' pixel
        // coordinates assume the 282×302 layout.
        card.setSize (282, 302);
        card.refreshButtons ();
        // Scale 1 keeps image pixels equal to component coordinates, so rectangles taken from the
        // card can index the image directly.
        auto image = card.createComponentSnapshot (card.getLocalBounds (), true, 1.0f);

        const auto folder = juce::SystemStats::getEnvironmentVariable ("TQ_CARD_SHOTS", {});
        if (folder.isNotEmpty ())
        {
            juce::File file (juce::File (folder).getChildFile (name + ".png"));
            file.getParentDirectory ().createDirectory ();
            // Deleted first because FileOutputStream appends to an existing file, which would
            // leave an older image's bytes after the new PNG.
            file.deleteFile ();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat ().writeImageToStream (image, out);
        }
        return image;
    }
};
} // namespace

TEST_F (CardPainting, BorderAndStatusColourFollowTheState)
{
    struct Case
    {
        const char* name;
        const char* kind;
        bool windows;
        bool required;
        std::optional<InstalledState> installed;
        juce::Colour border; // composited over the dark background
        juce::Colour dot;
    };
    // Expected tinted border: the colour at 80% alpha over black, built the same way as the
    // sampled pixel is composited, so the two compare directly.
    const auto over
        = [] (juce::Colour c, float alpha) { return juce::Colours::black.overlaidWith (c.withAlpha (alpha)); };
    // An installed version below the latest 2.0 (here 1.9) expects a tinted border, red when the
    // update is required and amber otherwise. Versions at or above 2.0, or empty, keep the plain
    // outline with a green dot. Nothing installed gives a hollow panel-coloured dot, and the web
    // kind a gold one.
    const Case cases[] = {
        { "not-for-platform", "plugin", false, false, std::nullopt, palette::outline, palette::panel },
        { "installable", "plugin", true, false, std::nullopt, palette::outline, palette::panel },
        { "up-to-date", "plugin", true, false, installedAt ("2.1"), palette::outline, palette::green },
        { "update-available", "plugin", true, false, installedAt ("1.9", "C:\\aurora.exe"), over (palette::amber, 0.8f),
            palette::amber },
        { "required-update", "plugin", true, true, installedAt ("1.9", "C:\\aurora.exe"), over (palette::red, 0.8f),
            palette::red },
        { "version-unknown", "plugin", true, false, installedAt (""), palette::outline, palette::green },
        { "web-product", "web", false, false, std::nullopt, palette::outline, palette::gold },
        { "app-build", "app", true, false, installedAt ("2.0", "C:\\aurora.exe"), palette::outline, palette::green },
        { "project", "project", true, false, std::nullopt, palette::outline, palette::panel },
    };

    for (const auto& c : cases)
    {
        auto p = product ("aurora", c.kind);
        // With no downloads the product is not offered on this platform.
        if (!c.windows)
            p.platformDownloads.clear ();
        p.requiredUpdate = c.required;
        p.buildNumber = "512";
        // A fresh card for each case, so no state carries over from the previous case.
        PluginRow card (&owner, p);
        if (c.installed)
            card.setInstalledState (*c.installed);

        const auto image = shoot (card, c.name);
        // Left edge of the border, halfway down, against a black backdrop.
        const auto onBlack = juce::Colours::black.overlaidWith (image.getPixelAt (0, 150));
        EXPECT_TRUE (near (onBlack, c.border, 8)) << c.name;

        // Centre of the status dot: filled in the status colour, or hollow (card body) when nothing is installed.
        const auto text = card.getTextArea ();
        // The test expects the dot centre at the text area's x + 6 and y + 68 (22 + 2 + 34 + 10).
        const auto dot = image.getPixelAt (text.getX () + 6, text.getY () + 22 + 2 + 34 + 10);
        EXPECT_TRUE (near (dot, c.dot, 12)) << c.name;
    }
}

// b shares a's id but has another name, c has another id, and the project card is only shot, not
// compared.
TEST_F (CardPainting, PlaceholderDependsOnlyOnTheId)
{
    PluginRow a (&owner, product ("drum-kit"));
    auto otherName = product ("drum-kit");
    otherName.name = "Other";
    PluginRow b (&owner, otherName);
    PluginRow c (&owner, product ("synth"));
    PluginRow project (&owner, product ("beat-1", "project"));

    const auto ia = shoot (a, "placeholder-violet");
    const auto ib = shoot (b, "placeholder-same-id");
    const auto ic = shoot (c, "placeholder-gold");
    shoot (project, "placeholder-project");

    // The picture area above the name strip is the placeholder; it ignores the name.
    const auto area = a.getImageArea ().withTrimmedBottom (34).reduced (2);
    int differing = 0, differingFromOther = 0;
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
        {
            differing += ia.getPixelAt (x, y) != ib.getPixelAt (x, y) ? 1 : 0;
            differingFromOther += ia.getPixelAt (x, y) != ic.getPixelAt (x, y) ? 1 : 0;
        }
    // The letter differs ("A" vs "O"); the rings and bars do not.
    EXPECT_LT (differing, area.getWidth () * area.getHeight () / 10);
    // Changing the id must change more pixels than changing the name.
    EXPECT_GT (differingFromOther, differing);

    // No artwork address: no picture is ever asked for.
    EXPECT_TRUE (owner.asked.isEmpty ());
}

TEST_F (CardPainting, PictureIsFittedWithWellColouredBands)
{
    auto p = product ("aurora");
    p.artworkUrl = "https://example.test/aurora.png";
    PluginRow card (&owner, p);

    // Twice as wide as the area's proportions: full width, bands above and below.
    card.setSize (282, 302);
    const auto area = card.getImageArea ();
    // Twice the area's width at the same height, so fitting halves it: full width and half height,
    // leaving bands of a quarter of the height above and below.
    owner.picture = juce::Image (juce::Image::RGB, area.getWidth () * 2, area.getHeight (), true);
    juce::Graphics (owner.picture).fillAll (juce::Colours::blue);

    const auto image = shoot (card, "picture");
    // Exactly one request across this shoot, for the artwork address.
    EXPECT_EQ (owner.asked, juce::StringArray { p.artworkUrl });

    const auto cx = area.getCentreX ();
    EXPECT_TRUE (near (image.getPixelAt (cx, area.getCentreY ()), juce::Colours::blue));
    // 5 px below the top lies inside the upper band whenever the area is taller than 20 px.
    EXPECT_TRUE (near (image.getPixelAt (cx, area.getY () + 5), pictureWell));
    // 3 px in from the left edge is still blue, because the picture spans the full width.
    EXPECT_TRUE (near (image.getPixelAt (area.getX () + 3, area.getCentreY ()), juce::Colours::blue));
}

TEST_F (CardPainting, BusyCardShowsProgressAndIdleCardItsMessage)
{
    PluginRow card (&owner, product ("aurora"));
    card.setInstalledState (installedAt ("1.9"));
    card.setBusy (true, "Waiting");
    card.setProgress (0.5, "Downloading 4.2 MB");

    // Expected rectangles for the same card size at progress 0.5, computed independently of the
    // card.
    const auto zone = cardBottomZoneFor (282, 302, 0.5, 0);
    auto image = shoot (card, "busy-half");
    const auto y = zone.track.getY () + 1;
    EXPECT_TRUE (near (image.getPixelAt (zone.track.getX () + 10, y), palette::gold));
    // Gold 2 px inside the fill's right end and outline 2 px past it, so the fill stops where the
    // zone says.
    EXPECT_TRUE (near (image.getPixelAt (zone.fill.getRight () - 2, y), palette::gold));
    EXPECT_TRUE (near (image.getPixelAt (zone.fill.getRight () + 2, y), palette::outline));
    // While busy, the main button shows this label instead of its normal action.
    EXPECT_EQ (card.mainButton.getButtonText (), "LOADING...");

    // A negative progress value is only shot for viewing; no pixels are checked.
    card.setProgress (-1.0, {});
    shoot (card, "busy-indeterminate");

    card.setBusy (false, {});
    // Once busy is cleared, the status text is painted in the bottom zone.
    card.setStatusText ("The server did not provide a valid download checksum. Try again later or contact support.");
    image = shoot (card, "idle-message");
    // Somewhere in the zone above the buttons the message is drawn in red.
    bool sawRed = false;
    // The scan stops at the first red pixel; a tolerance of 20 allows for antialiased glyph edges.
    for (int x = zone.zone.getX (); x < zone.zone.getRight () && !sawRed; ++x)
        for (int yy = zone.zone.getY (); yy < zone.zone.getBottom () && !sawRed; ++yy)
            sawRed = near (image.getPixelAt (x, yy), palette::red, 20);
    EXPECT_TRUE (sawRed);
}
