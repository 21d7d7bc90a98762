/*
 * A LookAndFeel_V4 subclass that loads six embedded typefaces, sets the palette's colours on the
 * standard JUCE colour ids, and draws buttons, toggles, scrollbars, text editors and alert boxes.
 * Button styling depends on a "kind" string that setKind stores in a component's properties:
 * "solid", "danger", "tab" and "section" have their own drawing, and any other or missing kind
 * draws as an outlined button. In most drawing paths a colour that a component set on itself wins
 * over the look's choice. The constructor stores itself in currentLook, and the destructor clears
 * it only while it still points to that instance.
 */
#include "ui/Look.h"

#include "BinaryData.h"

namespace t0rv4
{
// Points to the most recently constructed Look; it is null before any exists and after that Look
// is destroyed.
Look* currentLook = nullptr;

namespace
{
enum Face
{
    sansRegular,
    sansMedium,
    sansBold,
    monoRegular,
    monoBold,
    monoExtraBold
};

// Builds the typeface from font file bytes held in memory.
juce::Typeface::Ptr faceFrom (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
}

juce::String kindOf (const juce::Component& component)
{
    // A missing "kind" reads as an empty string, which gets the default outlined style.
    return component.getProperties ()["kind"].toString ();
}

bool isDisabled (const juce::Component& component)
{
    // A button is drawn as disabled when it or its direct parent is disabled; ancestors further up
    // are not checked.
    auto* parent = component.getParentComponent ();
    return !component.isEnabled () || (parent != nullptr && !parent->isEnabled ());
}

// A colour the component set on itself wins over the look's rule: views with colours
// of their own (the sign-in view) keep them.
juce::Colour ownColourOr (const juce::Component& component, int colourId, juce::Colour lookColour)
{
    return component.isColourSpecified (colourId) ? component.findColour (colourId) : lookColour;
}
} // namespace

juce::Colour withAlphaFraction (juce::Colour colour, float fraction)
{
    // The fraction is scaled to 0..255 and clamped: 0.55 gives 140, and values outside 0..1 give 0
    // or 255.
    return colour.withAlpha ((juce::uint8)juce::jlimit (0, 255, juce::roundToInt (fraction * 255.0f)));
}

void setKind (juce::Component& component, const juce::String& kind)
{
    // The repaint makes a change of kind show at once, because the drawing code reads the property
    // on each paint.
    component.getProperties ().set ("kind", kind);
    component.repaint ();
}

Look::Look ()
{
    currentLook = this;

    // Index 0 is regular, 1 medium and 2 bold, in both arrays; this is the weight argument of
    // sansFont and monoFont.
    sansFaces = { faceFrom (BinaryData::SpaceGroteskRegular_ttf, BinaryData::SpaceGroteskRegular_ttfSize),
        faceFrom (BinaryData::SpaceGroteskMedium_ttf, BinaryData::SpaceGroteskMedium_ttfSize),
        faceFrom (BinaryData::SpaceGroteskBold_ttf, BinaryData::SpaceGroteskBold_ttfSize) };
    monoFaces = { faceFrom (BinaryData::JetBrainsMonoRegular_ttf, BinaryData::JetBrainsMonoRegular_ttfSize),
        faceFrom (BinaryData::JetBrainsMonoBold_ttf, BinaryData::JetBrainsMonoBold_ttfSize),
        faceFrom (BinaryData::JetBrainsMonoExtraBold_ttf, BinaryData::JetBrainsMonoExtraBold_ttfSize) };

    using namespace palette;
    setColourScheme ({ background, panel, raised, outline, text, gold, background, gold, text });

    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, background },
        { juce::TextButton::buttonColourId, background },
        { juce::TextButton::textColourOffId, gold },
        { juce::TextButton::textColourOnId, background },
        { juce::TextEditor::backgroundColourId, panel },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::outlineColourId, outline },
        { juce::TextEditor::focusedOutlineColourId, gold },
        { juce::TextEditor::highlightColourId, goldHighlight },
        { juce::CaretComponent::caretColourId, gold },
        { juce::Label::textColourId, text },
        { juce::ScrollBar::thumbColourId, withAlphaFraction (gold, 0.55f) },
        { juce::AlertWindow::backgroundColourId, panel },
        { juce::AlertWindow::textColourId, text },
        { juce::AlertWindow::outlineColourId, gold },
        { juce::PopupMenu::backgroundColourId, panel },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::highlightedBackgroundColourId, goldHighlight },
        { juce::PopupMenu::highlightedTextColourId, gold },
        { juce::TooltipWindow::backgroundColourId, raised },
        { juce::TooltipWindow::textColourId, text },
        { juce::TooltipWindow::outlineColourId, outline },
    };
    // These are set after setColourScheme so that these per-id colours override the scheme's
    // defaults.
    for (auto& [id, colour] : colours)
        setColour (id, colour);

    setDefaultSansSerifTypeface (sansFaces[0]);
}

Look::~Look ()
{
    // The check stops the destruction of an older Look from clearing a newer one.
    if (currentLook == this)
        currentLook = nullptr;
}

juce::Font Look::sansFont (float height, int weight) const
{
    // The weight is clamped to 0..2, so 5 selects the bold face and -1 the regular one.
    return juce::Font (sansFaces[(size_t)juce::jlimit (0, 2, weight)]).withHeight (height);
}

juce::Font Look::monoFont (float height, int weight) const
{
    return juce::Font (monoFaces[(size_t)juce::jlimit (0, 2, weight)]).withHeight (height);
}

void Look::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // Only the thumb is drawn, at alpha 0.8 when pressed, 0.6 under the mouse and 0.35 otherwise;
    // the track stays unpainted.
    g.setColour (withAlphaFraction (palette::gold, isMouseDown ? 0.8f : (isMouseOver ? 0.6f : 0.35f)));
    // The thumb is inset 3 pixels on each side across the bar, so the 10-pixel default width
    // leaves a 4-pixel thumb.
    if (isScrollbarVertical)
        g.fillRect (x + 3, thumbStartPosition, width - 6, thumbSize);
    else
        g.fillRect (thumbStartPosition, y + 3, thumbSize, height - 6);
}

int Look::getDefaultScrollbarWidth ()
{
    return 10;
}

juce::Typeface::Ptr Look::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts with the default sans-serif name are redirected, and only bold versus regular is
    // told apart; other fonts go to the base class.
    if (font.getTypefaceName () == juce::Font::getDefaultSansSerifFontName ())
        return font.isBold () ? sansFaces[2] : sansFaces[0];
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void Look::drawButtonBackground (
    juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    using namespace palette;
    const auto kind = kindOf (button);
    const auto width = (float)button.getWidth ();
    const auto height = (float)button.getHeight ();
    // The half-pixel inset puts 1-pixel strokes on pixel centres, and jmax keeps the size
    // non-negative for buttons under 1 pixel.
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f));
    const auto base = kind == "danger" ? red : gold;
    const auto enabledFactor = isDisabled (button) ? 0.35f : 1.0f;
    const auto toggledOn = button.getToggleState ();
    const auto fillId = toggledOn ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;

    // A fill colour that the button set for its current toggle state wins over every kind.
    if (button.isColourSpecified (fillId))
    {
        // Its own fill, dimmed under the mouse and when pressed as a "solid" button is.
        const auto fill = button.findColour (fillId);
        const auto alpha = down ? 0.75f : (highlighted ? 0.9f : 1.0f);
        g.setColour (fill.withMultipliedAlpha (alpha * enabledFactor));
        g.fillRect (area);
        return;
    }

    if (kind == "section")
    {
        // A selected section gets a raised rounded fill and a 3-pixel gold bar on its left edge,
        // inset 7.5 pixels at the top and bottom.
        if (toggledOn)
        {
            g.setColour (raised);
            g.fillRoundedRectangle (area, 7.0f);
            g.setColour (gold);
            g.fillRoundedRectangle ({ 0.5f, 7.5f, 3.0f, juce::jmax (0.0f, height - 15.0f) }, 1.5f);
        }
        else if (highlighted)
        {
            g.setColour (raised.withAlpha ((juce::uint8)158));
            g.fillRoundedRectangle (area, 7.0f);
        }
        return;
    }

    if (kind == "tab")
    {
        if (highlighted)
        {
            g.setColour (gold.withAlpha ((juce::uint8)20));
            g.fillRect (area);
        }
        return;
    }

    // A toggled-on button of any kind other than "section" or "tab" is filled the same way as a
    // "solid" one.
    if (kind == "solid" || toggledOn)
    {
        const auto alpha = down ? 0.75f : (highlighted ? 0.9f : 1.0f);
        g.setColour (withAlphaFraction (base, alpha * enabledFactor));
        g.fillRect (area);
        // A faint ring at alpha 46 is drawn 1.5 pixels outside the bounds while the mouse is over
        // an enabled button.
        if (highlighted && button.isEnabled ())
        {
            g.setColour (base.withAlpha ((juce::uint8)46));
            g.drawRect (juce::Rectangle<float> (-1.5f, -1.5f, width + 3.0f, height + 3.0f), 2.0f);
        }
        return;
    }

    // The outlined style's fill alpha adds 0.1 when pressed and 0.16 under the mouse, up to 0.26.
    // The border is at 0.55, or 1.0 under the mouse, and only the border is dimmed when disabled.
    g.setColour (withAlphaFraction (base, (down ? 0.1f : 0.0f) + (highlighted ? 0.16f : 0.0f)));
    g.fillRect (area);
    g.setColour (withAlphaFraction (base, (highlighted ? 1.0f : 0.55f) * enabledFactor));
    g.drawRect (area, 1.0f);
}

juce::Font Look::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (kindOf (button) == "section")
        return sansFont (14.5f, 1);
    // The text height is 42% of the button height, capped at 14: a 28-pixel button gets 11.76, and
    // a 40-pixel one gets 14.
    return monoFont (juce::jmin (0.42f * (float)buttonHeight, 14.0f), 1).withExtraKerningFactor (0.08f);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    using namespace palette;
    const auto kind = kindOf (button);
    const auto toggledOn = button.getToggleState ();
    const auto width = button.getWidth ();
    const auto height = button.getHeight ();

    auto colour = gold;
    if (kind == "tab" || kind == "section")
        colour = toggledOn ? gold : (highlighted ? text : muted);
    else if (kind == "solid" || toggledOn)
        colour = background;
    else if (kind == "danger")
        colour = red;
    // The colour chosen by kind gives way to the button's own text colour for its current toggle
    // state; disabled buttons then drop to alpha 102.
    colour = ownColourOr (
        button, toggledOn ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId, colour);
    if (isDisabled (button))
        colour = colour.withAlpha ((juce::uint8)102);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, height));
    // Section text is left-aligned with a 14-pixel inset, and other text is centred with 8 pixels;
    // fitted text may be squeezed to 80% of its width.
    if (kind == "section")
        g.drawFittedText (button.getButtonText (), 14, 2, juce::jmax (0, width - 28), juce::jmax (0, height - 4),
            juce::Justification::centredLeft, 1, 0.8f);
    else
        g.drawFittedText (button.getButtonText (), 8, 2, juce::jmax (0, width - 16), juce::jmax (0, height - 4),
            juce::Justification::centred, 1, 0.8f);

    if (kind == "tab" && toggledOn)
    {
        // The selected tab's underline is at most 2 pixels high and inset 8 pixels at both ends.
        const auto line = juce::jmin (2, height);
        g.setColour (gold);
        g.fillRect (8, height - line, juce::jmax (0, width - 16), line);
    }
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    using namespace palette;
    const auto width = button.getWidth ();
    const auto height = button.getHeight ();
    // An 18-pixel box is centred vertically, 1.5 pixels from the left; the label starts at x 30.
    const juce::Rectangle<float> box (1.5f, (float)height / 2.0f - 9.0f, 18.0f, 18.0f);
    const auto top = box.getY ();
    const auto toggledOn = button.getToggleState ();

    if (toggledOn)
    {
        g.setColour (gold);
        g.fillRect (box);
        juce::Path tick;
        // The tick's points are relative to the box's top, so it follows the box when the button
        // height changes.
        tick.startNewSubPath (5.5f, top + 9.5f);
        tick.lineTo (9.0f, top + 13.5f);
        tick.lineTo (15.5f, top + 5.0f);
        g.setColour (background);
        g.strokePath (tick, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        // An unticked box is filled only under the mouse (alpha 41), and its border is opaque
        // under the mouse and at 140 otherwise.
        g.setColour (gold.withAlpha ((juce::uint8) (highlighted ? 41 : 0)));
        g.fillRect (box);
        g.setColour (gold.withAlpha ((juce::uint8) (highlighted ? 255 : 140)));
        g.drawRect (box, 1.0f);
    }

    g.setColour (ownColourOr (button, juce::ToggleButton::textColourId, highlighted || toggledOn ? text : muted));
    g.setFont (sansFont (14.5f));
    g.drawFittedText (
        button.getButtonText (), 30, 0, juce::jmax (0, width - 30), height, juce::Justification::centredLeft, 1, 0.85f);
}

void Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (ownColourOr (editor, juce::TextEditor::backgroundColourId, palette::panel));
    g.fillRect (0, 0, width, height);
}

void Look::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Focus counts when the editor or any of its children has it, which switches the outline to
    // the focus colour.
    g.setColour (editor.hasKeyboardFocus (true)
            ? ownColourOr (editor, juce::TextEditor::focusedOutlineColourId, palette::gold)
            : ownColourOr (editor, juce::TextEditor::outlineColourId, palette::outline));
    g.drawRect (0, 0, width, height, 1);
}

void Look::drawAlertBox (
    juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // Only a panel fill, a 1-pixel gold border and the message text are drawn, so alert boxes show
    // no icon.
    g.fillAll (palette::panel);
    g.setColour (palette::gold);
    g.drawRect (alert.getLocalBounds (), 1);
    g.setColour (palette::text);
    textLayout.draw (g, textArea.toFloat ());
}

juce::Font Look::getAlertWindowTitleFont ()
{
    // Weight 2 selects the mono extra-bold face.
    return monoFont (17.0f, 2);
}
juce::Font Look::getAlertWindowMessageFont ()
{
    return sansFont (15.0f);
}
juce::Font Look::getAlertWindowFont ()
{
    return sansFont (14.0f);
}
juce::Font Look::getPopupMenuFont ()
{
    return sansFont (15.0f);
}

juce::Image programIcon ()
{
    // ImageCache keeps the decoded image, so repeated calls reuse it instead of decoding the PNG
    // again.
    return juce::ImageCache::getFromMemory (BinaryData::tessalyquillonicon_png, BinaryData::tessalyquillonicon_pngSize);
}
} // namespace t0rv4
