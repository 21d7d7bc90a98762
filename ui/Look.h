#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace t0rv4
{
/** The program's colours; every component that paints uses these names. */
namespace palette
{
inline const juce::Colour background { 0xff050407 };
inline const juce::Colour panel { 0xff100d12 };
inline const juce::Colour raised { 0xff19141d };
inline const juce::Colour outline { 0xff49351c };
inline const juce::Colour text { 0xfff4ead7 };
inline const juce::Colour muted { 0xffa99b87 };
inline const juce::Colour gold { 0xffe6b84a };
inline const juce::Colour amber { 0xfff0bd52 };
inline const juce::Colour violet { 0xffa34cff };
inline const juce::Colour red { 0xffff4d6a };
inline const juce::Colour green { 0xff3dffa8 };
inline const juce::Colour goldHighlight { 0x33e6b84a };
} // namespace palette

/** A colour whose alpha byte becomes round(fraction x 255), held to 0..255. */
juce::Colour withAlphaFraction (juce::Colour colour, float fraction);

/** The program's look: dark with gold accents, the embedded Space Grotesk and
    JetBrains Mono faces, and buttons drawn by their "kind" property. */
class Look : public juce::LookAndFeel_V4
{
public:
    Look ();
    ~Look () override;

    /** Space Grotesk Regular, Medium, Bold (weight 0..2, limited) at a height in pixels. */
    juce::Font sansFont (float height, int weight = 0) const;
    /** JetBrains Mono Regular, Bold, ExtraBold (weight 0..2, limited). */
    juce::Font monoFont (float height, int weight = 0) const;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth () override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (
        juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (
        juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawAlertBox (
        juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont () override;
    juce::Font getAlertWindowMessageFont () override;
    juce::Font getAlertWindowFont () override;

    juce::Font getPopupMenuFont () override;

    std::array<juce::Typeface::Ptr, 3> sansFaces;
    std::array<juce::Typeface::Ptr, 3> monoFaces;
};

/** The one Look while it exists, else nullptr. */
extern Look* currentLook;

/** The embedded program icon: the tray icon and the sidebar logo (empty when it cannot be decoded). */
juce::Image programIcon ();

/** Sets a component's "kind" ("solid", "ghost", "danger", "tab", "section"), by which
    the look draws buttons, and repaints it. */
void setKind (juce::Component& component, const juce::String& kind);
} // namespace t0rv4
