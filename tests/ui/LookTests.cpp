#include "ui/Look.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
struct LookFixture : testing::Test
{
    Look look;

    juce::Image drawBackground (juce::Button& button, bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, button.getWidth (), button.getHeight (), true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::black, highlighted, down);
        return image;
    }
};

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
} // namespace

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
    for (auto& [face, fullName] : faces)
    {
        ASSERT_NE (face, nullptr);
        EXPECT_EQ ((face->getName () + " " + face->getStyle ()).trimEnd (), fullName);
    }

    // Weights are limited to 0..2.
    EXPECT_EQ (look.sansFont (12.0f, 7).getTypefacePtr (), look.sansFaces[2]);
    EXPECT_EQ (look.monoFont (12.0f, -1).getTypefacePtr (), look.monoFaces[0]);

    juce::TextButton button ("B");
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 34).getHeight (), 14.0f);
    EXPECT_NEAR (look.getTextButtonFont (button, 30).getHeight (), 12.6f, 0.001f);
    EXPECT_EQ (look.getTextButtonFont (button, 30).getTypefacePtr (), look.monoFaces[1]);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getExtraKerningFactor (), 0.08f);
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
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (14.0f)), look.sansFaces[0]);
}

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

    juce::TextButton section;
    section.setSize (190, 42);
    setKind (section, "section");
    section.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (hasColour (drawBackground (section, false, false), 2, 21, gold)); // the bar at the left edge
}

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
        look.drawToggleButton (g, tick, false, false);
    }
    EXPECT_TRUE (hasColour (ticked, 4, 9, gold)); // inside the box, away from the tick
}

TEST (Look, CurrentLookFollowsItsLifetime)
{
    {
        Look look;
        EXPECT_EQ (currentLook, &look);
    }
    EXPECT_EQ (currentLook, nullptr);

    juce::Label label;
    setKind (label, "ghost");
    EXPECT_EQ (label.getProperties ()["kind"].toString (), "ghost");
}
