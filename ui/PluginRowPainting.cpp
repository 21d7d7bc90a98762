/*
 * Paints a product card in layers: the rounded body with a border coloured by its update state,
 * then the picture, clipped to rounded corners, or a placeholder made from the id, then a name
 * strip, the subtitle, description and status rows, and last the progress bar or the red message
 * line. Layout rectangles come from resized and from the free layout functions, so painting only
 * reads state. With no look set, fonts fall back to the plain font of the same height.
 */
#include "ui/Look.h"
#include "ui/PluginRow.h"

namespace t0rv4
{
namespace
{
// The dark well behind a picture; darker than every palette colour on purpose.
const juce::Colour pictureWell { 0xff08070a };

const juce::String workingText { "Working" };

juce::Font sans (float height, int weight)
{
    // With no look, the weight is dropped and a default font of the height is used.
    return currentLook != nullptr ? currentLook->sansFont (height, weight) : juce::Font (height);
}

juce::Font mono (float height, int weight)
{
    return currentLook != nullptr ? currentLook->monoFont (height, weight) : juce::Font (height);
}

juce::Colour withAlphaByte (juce::Colour colour, int alpha)
{
    // The alpha is a byte: 224 is about 88% opaque and 204 is 80%.
    return colour.withAlpha ((juce::uint8)alpha);
}

void clipToPicture (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path clip;
    clip.addRoundedRectangle (area, 7.0f);
    // The clip is narrowed rather than replaced, so the caller saves and restores the graphics
    // state around it.
    g.reduceClipRegion (clip);
}

void paintPlaceholder (juce::Graphics& g, juce::Rectangle<int> area, const CatalogProduct& product)
{
    const auto ix = (float)area.getX (), iy = (float)area.getY ();
    const auto iw = (float)area.getWidth (), ih = (float)area.getHeight ();

    g.setGradientFill (juce::ColourGradient (palette::raised, ix, iy, palette::background, ix + iw, iy + ih, false));
    g.fillRect (area);

    const auto cx = ix + iw / 2.0f;
    const auto cy = iy + ih / 2.0f;
    const auto placeholder = cardPlaceholderFor (product);

    g.setColour (withAlphaFraction (placeholder.accent, 0.12f));
    // Six rings, 38, 63, 88, 113, 138 and 163 pixels across; only the innermost is 2 pixels thick.
    for (int i = 0; i < 6; ++i)
    {
        const auto d = (float)(38 + 25 * i);
        g.drawEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d, i == 0 ? 2.0f : 1.0f);
    }

    g.setColour (withAlphaFraction (placeholder.accent, 0.58f));
    const auto bars = (int)placeholder.barHalves.size ();
    for (int i = 0; i < bars; ++i)
    {
        // Bars are spaced evenly from 14 pixels inside the left edge to 14 inside the right: with
        // 56 bars, bar 0 is at ix + 14 and bar 55 at ix + iw - 14.
        const auto x = ix + 14.0f + (iw - 28.0f) * (float)i / (float)(bars - 1);
        const auto half = (float)placeholder.barHalves[(size_t)i];
        g.drawLine (x, cy - half, x, cy + half, 1.6f);
    }

    g.setColour (withAlphaByte (palette::text, 230));
    g.setFont (mono (46.0f, 2));
    g.drawText (placeholder.letter, area.getX (), area.getY () + area.getHeight () / 2 - 30, area.getWidth (), 60,
        juce::Justification::centred, true);
}
} // namespace

void PluginRow::paint (juce::Graphics& g)
{
    const auto w = getWidth ();
    const auto h = getHeight ();
    // The half-pixel inset puts the 1-pixel outline on whole pixels; a zero size is clamped to 0.
    const juce::Rectangle<float> body (0.5f, 0.5f, (float)std::max (0, w - 1), (float)std::max (0, h - 1));

    g.setColour (palette::panel);
    g.fillRoundedRectangle (body, 10.0f);

    // A required update takes the red border ahead of the amber one for an available update.
    if (isUpdateRequired ())
        g.setColour (withAlphaFraction (palette::red, 0.8f));
    else if (getState () == RowState::UpdateAvailable)
        g.setColour (withAlphaFraction (palette::amber, 0.8f));
    else
        g.setColour (palette::outline);
    g.drawRoundedRectangle (body, 10.0f, 1.0f);

    paintPicture (g);
    paintTextRows (g);
    paintBottomZone (g);
}

void PluginRow::paintPicture (juce::Graphics& g)
{
    const auto area = imageArea.toFloat ();
    const auto ix = imageArea.getX (), iy = imageArea.getY (), iw = imageArea.getWidth (), ih = imageArea.getHeight ();

    g.setColour (pictureWell);
    g.fillRoundedRectangle (area, 7.0f);

    juce::Image picture;
    if (owner != nullptr && product.artworkUrl.isNotEmpty ())
        picture = owner->getProductImage (product.artworkUrl);

    {
        // The clip is restored after this block, so the name strip and outline are drawn without
        // it.
        juce::Graphics::ScopedSaveState saved (g);
        clipToPicture (g, area);

        if (picture.isValid ())
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageWithin (picture, ix, iy, iw, ih, juce::RectanglePlacement::centred);
        }
        else
        {
            paintPlaceholder (g, imageArea, product);
        }
    }

    // Name strip across the bottom of the picture.
    const auto stripY = iy + ih - 34;
    g.setColour (withAlphaByte (palette::background, 224));
    g.fillRect (ix, stripY, iw, 34);
    g.setColour (withAlphaByte (palette::gold, 204));
    g.fillRect (ix, stripY, iw, 1);

    g.setColour (palette::text);
    g.setFont (sans (14.5f, 2));
    // The name keeps 10 pixels on each side and leaves 76 for the version; a 300-pixel picture
    // gives a 204-pixel name box.
    g.drawFittedText (product.name, { ix + 10, stripY, std::max (0, std::max (0, iw - 20) - 76), 34 },
        juce::Justification::centredLeft, 1, 0.8f);

    if (product.latestVersion.isNotEmpty ())
    {
        // The version box ends 8 pixels inside the right edge and is at most 78 wide: at iw 300, s
        // is 284 and the box spans ix + 214 to ix + 292.
        const auto s = std::max (0, iw - 16);
        const auto vw = std::min (78, s);
        g.setColour (palette::muted);
        g.setFont (mono (10.0f, 0));
        g.drawFittedText ("v" + product.latestVersion, { ix + 8 + s - vw, stripY, vw, 34 },
            juce::Justification::centredRight, 1, 0.8f);
    }

    g.setColour (palette::outline);
    g.drawRoundedRectangle (area, 7.0f, 1.0f);
}

void PluginRow::paintTextRows (juce::Graphics& g)
{
    const auto tx = textArea.getX (), ty = textArea.getY (), tw = textArea.getWidth ();
    auto rest = textArea.getHeight ();

    // The rows take 22, 2, 34 and 20 pixels in turn, each capped by what is left; a 40-pixel area
    // gives 22, 2, 16 and 0.
    const auto r1 = std::min (22, rest);
    rest -= r1;
    g.setColour (palette::muted);
    g.setFont (sans (13.0f, 0));
    g.drawFittedText (product.subtitle, { tx, ty, tw, r1 }, juce::Justification::centredLeft, 1, 0.8f);

    const auto gap = std::min (2, rest);
    rest -= gap;

    const auto r2 = std::min (34, rest);
    rest -= r2;
    g.setColour (withAlphaByte (palette::text, 209));
    g.drawFittedText (product.description, { tx, ty + r1 + gap, tw, r2 }, juce::Justification::topLeft, 2, 0.9f);

    const auto r3 = std::min (20, rest);
    const auto y3 = ty + r1 + gap + r2;
    const auto status = cardStatusFor (product, installed);
    const auto dw = std::min (13, tw);
    // A 7-pixel dot centred in a column up to 13 wide and in the status row's height.
    const juce::Rectangle<float> dot (
        (float)(dw - 7) / 2.0f + (float)tx, (float)(r3 - 7) / 2.0f + (float)y3, 7.0f, 7.0f);

    g.setColour (status.colour);
    if (status.filledDot)
        g.fillEllipse (dot);
    else
        g.drawEllipse (dot, 1.2f);

    g.setFont (sans (12.5f, 1));
    g.drawFittedText (status.text, { tx + dw, y3, tw - dw, r3 }, juce::Justification::centredLeft, 1, 0.8f);
}

void PluginRow::paintBottomZone (juce::Graphics& g)
{
    // Computed even when idle, because the red message line uses its zone.
    const auto bottom = cardBottomZoneFor (getWidth (), getHeight (), progress, juce::Time::getMillisecondCounter ());

    if (busy)
    {
        g.setColour (palette::outline);
        g.fillRect (bottom.track);
        g.setColour (palette::gold);
        g.fillRect (bottom.fill);

        const auto percent = progressPercentText (progress);
        const auto label = bottom.label;
        const auto iW = label.getWidth ();

        g.setColour (withAlphaFraction (palette::text, 0.92f));
        g.setFont (sans (12.0f, 1));
        // When a percent is shown, the step text gives up 44 pixels, room for the percent's
        // 40-pixel box and a gap.
        g.drawFittedText (operationText.isEmpty () ? workingText : operationText,
            label.withWidth (percent.isNotEmpty () ? std::max (0, iW - 44) : iW), juce::Justification::centredLeft, 1,
            0.9f);

        if (percent.isNotEmpty ())
        {
            const auto pw = std::min (40, iW);
            g.setColour (palette::muted);
            g.setFont (mono (10.5f, 1));
            g.drawText (
                percent, label.withX (label.getX () + iW - pw).withWidth (pw), juce::Justification::centredRight, true);
        }
    }
    else if (statusText.isNotEmpty ())
    {
        g.setColour (palette::red);
        g.setFont (sans (12.0f, 1));
        // The idle message may wrap to two lines inside the same zone the progress bar uses.
        g.drawFittedText (statusText, bottom.zone, juce::Justification::centredLeft, 2, 0.9f);
    }
}
} // namespace t0rv4
