/*
 * Tests for Look, the program's look-and-feel, drawing buttons, text fields and whole views into
 * ARGB images and checking sampled pixels against the palette. LookFixture gives each test a fresh
 * Look and a helper that paints a button's background at the button's own size. hasColour compares
 * one pixel with a tolerance, and inkOf reduces drawn text to its strongest colour so text colour
 * can be tested without exact glyph positions. Button appearance is chosen by setKind, the toggle,
 * enabled and mouse states, and colours a component sets on itself. The sign-in test installs the
 * Look as the default look-and-feel and removes it before the Look is destroyed.
 */
#include "tests/support/TestSupport.h"
#include "ui/Look.h"
#include "web/ApiClient.h"
#include "web/AuthService.h"
#include "web/LoginComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace t0rv4;

namespace
{
// Each test constructs its own Look, which FacesAndFonts checks becomes currentLook for as long as
// it lives.
struct LookFixture : testing::Test
{
    Look look;

    // The image starts fully transparent, so any pixel the background does not cover reads as
    // transparent. The black colour argument never shows in the expected centres, which come from
    // the kind or the button's own colour.
    juce::Image drawBackground (juce::Button& button, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth (), button.getHeight (), true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::black, highlighted, down);
        return image;
    }
};

// Alpha must match exactly while each RGB channel may differ by the tolerance. When the expected
// alpha is 0 the channels are ignored, so any fully transparent pixel matches transparentBlack.
// For example, gold at alpha 26 is checked within 10 per channel, and opaque gold within 3.
testing::AssertionResult hasColour (const juce::Image& image, int x, int y, juce::Colour expected)
{
    const auto actual = image.getPixelAt (x, y);
    // Faint colours lose precision in the image's premultiplied store.
    const auto tolerance = expected.getAlpha () < 64 ? 10 : 3;
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (actual.getAlpha () == expected.getAlpha ()
        && (expected.getAlpha () == 0
            || (close (actual.getRed (), expected.getRed ()) && close (actual.getGreen (), expected.getGreen ())
                && close (actual.getBlue (), expected.getBlue ()))))
        return testing::AssertionSuccess ();
    return testing::AssertionFailure () << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                        << ", expected " << expected.toDisplayString (true);
}

// A one-pixel image of the most opaque pixel of a drawing, made opaque: the ink of a text.
juce::Image inkOf (const std::function<void (juce::Graphics&)>& draw)
{
    // The 160×40 canvas bounds what a drawing may cover, and anything outside it is lost. The scan
    // keeps the first pixel in row order with the highest alpha, because of the strict comparison.
    // ink starts as transparent black, so an empty drawing yields opaque black. Forcing alpha to
    // 255 lets an anti-aliased stroke compare with an opaque expected colour.
    juce::Image image (juce::Image::ARGB, 160, 40, true);
    {
        juce::Graphics g (image);
        draw (g);
    }
    juce::Colour ink;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            if (image.getPixelAt (x, y).getAlpha () > ink.getAlpha ())
                ink = image.getPixelAt (x, y);
    juce::Image pixel (juce::Image::ARGB, 1, 1, true);
    pixel.setPixelAt (0, 0, ink.withAlpha ((juce::uint8)255));
    return pixel;
}
} // namespace

// Checks which embedded faces the Look loads and which face, height and kerning each font query
// returns.
TEST_F (LookFixture, FacesAndFonts)
{
    EXPECT_EQ (currentLook, &look);
    // Linux names a face by its family and style; Windows names a face loaded from
    // memory by its full name and leaves the style empty. Together they read the same.
    const std::pair<juce::Typeface::Ptr, const char*> faces[] = {
        { look.sansFaces[0], "Space Grotesk Regular" },
        { look.sansFaces[1], "Space Grotesk Medium" },
        { look.sansFaces[2], "Space Grotesk Bold" },
        { look.monoFaces[0], "JetBrains Mono Regular" },
        { look.monoFaces[1], "JetBrains Mono Bold" },
        { look.monoFaces[2], "JetBrains Mono ExtraBold" },
    };
    // trimEnd drops the trailing space left when the style is empty, so one expected name fits
    // both naming schemes.
    for (auto& [face, fullName] : faces)
    {
        ASSERT_NE (face, nullptr);
        EXPECT_EQ ((face->getName () + " " + face->getStyle ()).trimEnd (), fullName);
    }

    // Weights are limited to 0..2.
    EXPECT_EQ (look.sansFont (12.0f, 7).getTypefacePtr (), look.sansFaces[2]);
    // A weight of -1 falls to the lightest face, just as 7 rises to the boldest.
    EXPECT_EQ (look.monoFont (12.0f, -1).getTypefacePtr (), look.monoFaces[0]);

    juce::TextButton button ("B");
    // 12.6 is 30 × 0.42, while at 34 the expected 14 is less than 34 × 0.42 = 14.28.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 34).getHeight (), 14.0f);
    EXPECT_NEAR (look.getTextButtonFont (button, 30).getHeight (), 12.6f, 0.001f);
    EXPECT_EQ (look.getTextButtonFont (button, 30).getTypefacePtr (), look.monoFaces[1]);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getExtraKerningFactor (), 0.08f);
    // The "section" kind switches button text from the bold mono face to the medium sans face.
    setKind (button, "section");
    EXPECT_EQ (look.getTextButtonFont (button, 42).getTypefacePtr (), look.sansFaces[1]);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 42).getHeight (), 14.5f);

    EXPECT_EQ (look.getAlertWindowTitleFont ().getTypefacePtr (), look.monoFaces[2]);
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont ().getHeight (), 17.0f);
    EXPECT_EQ (look.getAlertWindowMessageFont ().getTypefacePtr (), look.sansFaces[0]);
    EXPECT_FLOAT_EQ (look.getAlertWindowFont ().getHeight (), 14.0f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont ().getHeight (), 15.0f);
    EXPECT_EQ (look.getDefaultScrollbarWidth (), 10);

    // The framework's default sans-serif face maps onto Space Grotesk.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (14.0f, juce::Font::bold)), look.sansFaces[2]);
    // A plain font with no bold flag resolves to the regular sans face.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (14.0f)), look.sansFaces[0]);
}

// Each row fixes kind and state and gives the expected colour at the button's centre. The "" and
// "unknown" rows show that unlisted kinds get the gold tint, as danger does with red. "solid"
// keeps full gold, then alpha 230 when highlighted, 191 when down and 89 when disabled.
TEST_F (LookFixture, ButtonBackgroundsByKindAndState)
{
    using namespace palette;
    struct Case
    {
        const char* kind;
        bool toggled, enabled, highlighted, down;
        juce::Colour centre;
    };
    const Case cases[] = {
        { "danger", false, true, false, false, juce::Colours::transparentBlack },
        { "danger", false, true, true, false, red.withAlpha ((juce::uint8)41) },
        { "danger", false, true, true, true, red.withAlpha ((juce::uint8)66) },
        { "", false, true, true, false, gold.withAlpha ((juce::uint8)41) },
        { "unknown", false, true, false, true, gold.withAlpha ((juce::uint8)26) },
        { "solid", false, true, false, false, gold },
        { "solid", false, true, true, false, gold.withAlpha ((juce::uint8)230) },
        { "solid", false, true, true, true, gold.withAlpha ((juce::uint8)191) },
        { "solid", false, false, false, false, gold.withAlpha ((juce::uint8)89) },
        { "ghost", true, true, false, false, gold },
        { "danger", true, true, false, false, red },
        { "tab", false, true, true, false, gold.withAlpha ((juce::uint8)20) },
        { "tab", true, true, false, false, juce::Colours::transparentBlack },
        { "section", true, true, false, false, raised },
        { "section", false, true, true, false, raised.withAlpha ((juce::uint8)158) },
        { "section", false, true, false, false, juce::Colours::transparentBlack },
    };

    // A new 120×34 button per row keeps kind, toggle and enabled state from leaking between rows.
    // (60, 17) is its centre.
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (120, 34);
        setKind (button, c.kind);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = drawBackground (button, c.highlighted, c.down);
        EXPECT_TRUE (hasColour (image, 60, 17, c.centre))
            << c.kind << " toggled " << c.toggled << " enabled " << c.enabled << " highlighted " << c.highlighted
            << " down " << c.down;
    }

    // A toggled section button also paints a gold bar along its left edge, sampled two pixels in
    // at mid-height.
    juce::TextButton section;
    section.setSize (190, 42);
    setKind (section, "section");
    section.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (hasColour (drawBackground (section, false, false), 2, 21, gold)); // the bar at the left edge
}

// Drawing a toggled tab's text also draws its underline, which covers the bottom two rows (38 and
// 39) and is inset 8 pixels from each side, so x = 4 and x = 95 stay clear.
TEST_F (LookFixture, TabUnderlineAndTickBox)
{
    using namespace palette;
    juce::TextButton tab ("ALL");
    tab.setSize (100, 40);
    setKind (tab, "tab");
    tab.setToggleState (true, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        look.drawButtonText (g, tab, false, false);
    }
    EXPECT_TRUE (hasColour (image, 50, 39, gold));
    EXPECT_TRUE (hasColour (image, 50, 38, gold));
    EXPECT_TRUE (hasColour (image, 4, 39, juce::Colours::transparentBlack)); // 8 pixels in from each side
    EXPECT_TRUE (hasColour (image, 95, 39, juce::Colours::transparentBlack));

    juce::ToggleButton tick ("Show notes");
    tick.setSize (200, 30);
    tick.setToggleState (true, juce::dontSendNotification);
    juce::Image ticked (juce::Image::ARGB, 200, 30, true);
    {
        juce::Graphics g (ticked);
        // (4, 9) lies inside the tick box but off the tick mark, so it reads the box's gold fill.
        look.drawToggleButton (g, tick, false, false);
    }
    EXPECT_TRUE (hasColour (ticked, 4, 9, gold)); // inside the box, away from the tick
}

TEST_F (LookFixture, ColoursAComponentSetsOnItselfWin)
{
    using namespace palette;
    const juce::Colour fill { 0xff9b59b6 };

    // Button fills: its own colour, dimmed like a "solid" button; the kind decides otherwise.
    struct Case
    {
        // nullopt leaves buttonColourId unset, giving a ghost button. An explicit transparentBlack
        // stays transparent even when highlighted, because an own colour takes the place of the
        // kind's tint.
        std::optional<juce::Colour> own;
        bool enabled, highlighted, down;
        juce::Colour centre;
    };
    const Case cases[] = {
        { fill, true, false, false, fill }, { fill, true, true, false, fill.withAlpha ((juce::uint8)230) },
        { fill, true, true, true, fill.withAlpha ((juce::uint8)191) },
        { fill, false, false, false, fill.withAlpha ((juce::uint8)89) },
        { juce::Colours::transparentBlack, true, true, false, juce::Colours::transparentBlack },
        { std::nullopt, true, false, false, juce::Colours::transparentBlack }, // a ghost button
    };
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (120, 34);
        if (c.own)
            button.setColour (juce::TextButton::buttonColourId, *c.own);
        button.setEnabled (c.enabled);
        EXPECT_TRUE (hasColour (drawBackground (button, c.highlighted, c.down), 60, 17, c.centre))
            << "own " << (c.own ? c.own->toString () : "none") << " enabled " << c.enabled << " highlighted "
            << c.highlighted << " down " << c.down;
    }

    // Text colours.
    juce::TextButton login ("WWW");
    login.setSize (160, 40);
    // The lambda captures login by reference, so the text colour set afterwards changes what the
    // second inkOf sees.
    const auto drawLogin = [&] (juce::Graphics& g) { look.drawButtonText (g, login, false, false); };
    EXPECT_TRUE (hasColour (inkOf (drawLogin), 0, 0, gold));
    login.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    EXPECT_TRUE (hasColour (inkOf (drawLogin), 0, 0, juce::Colours::white));

    juce::ToggleButton remember ("WWW");
    remember.setSize (160, 40);
    // A toggle button's own text colour overrides the Look's default for its label.
    remember.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffa0a0b0));
    EXPECT_TRUE (hasColour (inkOf ([&] (juce::Graphics& g) { look.drawToggleButton (g, remember, false, false); }), 0,
        0, juce::Colour (0xffa0a0b0)));

    // Text fields: background and outline.
    for (const bool own : { false, true })
    {
        // Runs once with default colours, expecting palette panel and outline, and once with the
        // field's own colours. Row 0 is sampled for the outline and the middle of the field for
        // the background.
        juce::TextEditor field;
        if (own)
        {
            field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff212140));
            field.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2a2a4a));
        }
        juce::Image image (juce::Image::ARGB, 100, 36, true);
        {
            juce::Graphics g (image);
            look.fillTextEditorBackground (g, 100, 36, field);
            look.drawTextEditorOutline (g, 100, 36, field);
        }
        EXPECT_TRUE (hasColour (image, 50, 18, own ? juce::Colour (0xff212140) : panel)) << own;
        EXPECT_TRUE (hasColour (image, 50, 0, own ? juce::Colour (0xff2a2a4a) : outline)) << own;
    }
}

// The sign-in card drawn by the program's look shows the view's own colours.
TEST (Look, SignInViewKeepsItsColours)
{
    // Installing the Look as default makes every component in the view use it. The view, auth
    // service and client live in an inner block so they are destroyed before the default is reset
    // and the Look goes out of scope.
    test::tolerateDisplayErrors ();
    Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    test::TempFolder data;
    {
        Api::ApiClient client ("http://127.0.0.1:9/api/v1/index.php");
        AuthService auth (client, data.path ().getFullPathName ());
        LoginComponent view (auth);
        view.setSize (1120, 740);
        const auto image = view.createComponentSnapshot (view.getLocalBounds (), true, 1.0f);
        // Setting TQ_TEST_SHOTS to a folder saves the snapshot as sign-in.png. The old file is
        // deleted first because FileOutputStream appends to an existing file.
        if (auto shot = juce::SystemStats::getEnvironmentVariable ("TQ_TEST_SHOTS", {}); shot.isNotEmpty ())
        {
            const auto file = juce::File (shot).getChildFile ("sign-in.png");
            file.deleteFile ();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat ().writeImageToStream (image, out);
        }

        // Colours are compared exactly through toString, with no tolerance. The coordinates hold
        // only for a 1120×740 view snapshotted at scale 1.0.
        const std::pair<juce::Point<int>, juce::Colour> cases[] = {
            { { 420, 446 }, juce::Colour (0xff9b59b6) }, // "Login"
            { { 420, 494 }, juce::Colour (0xff2c2c54) }, // "Create Account"
            { { 700, 280 }, juce::Colour (0xff212140) }, // e-mail field
            { { 412, 264 }, juce::Colour (0xff2a2a4a) }, // its outline
            { { 700, 164 }, juce::Colour (0xff1e1e3a) }, // the edge of "X": no outline on the card
        };
        for (const auto& [point, colour] : cases)
            EXPECT_EQ (image.getPixelAt (point.x, point.y).toString (), colour.toString ()) << point.toString ();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Destroying a Look clears currentLook back to null.
TEST (Look, CurrentLookFollowsItsLifetime)
{
    {
        Look look;
        EXPECT_EQ (currentLook, &look);
    }
    EXPECT_EQ (currentLook, nullptr);

    // setKind stores the kind as the component's "kind" property, which is where the Look reads it
    // from.
    juce::Label label;
    setKind (label, "ghost");
    EXPECT_EQ (label.getProperties ()["kind"].toString (), "ghost");
}
