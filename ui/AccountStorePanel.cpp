/*
 * Shows an account's token balance, recent token activity and buyable token packs, filled either
 * from account JSON or, in preview mode, from a built-in sample account with three packs.
 * geometryFor turns the panel size and the visible pack count into shared measures so resized,
 * which places the buttons, and paint, which draws, agree on where each pack cell lies; both
 * depend on packPage and the pack count, so any change to either is followed by resized and
 * repaint. Paging moves packPage in steps of packsPerPage, and a buy button opens a store address
 * through openPage, or a message box in preview.
 */
#include "ui/AccountStorePanel.h"

#include "BuildConfig.h"
#include "platform/Platform.h"
#include "ui/AccountView.h"
#include "ui/Look.h"
#include "ui/NotesPanel.h"

namespace t0rv4
{
namespace
{
// Pack cells shown per page and the step by which the paging buttons move packPage.
constexpr int packsPerPage = 3;
// Most activity rows painted, newest-first order being whatever the history holds.
constexpr int shownActivities = 6;

const juce::Colour packOutline { 0x338e32d8 };

namespace text
{
constexpr const char* heading = "ACCOUNT";
constexpr const char* activityHeading = "TOKEN ACTIVITY";
constexpr const char* bought = "Bought";
constexpr const char* spent = "Spent";
constexpr const char* noPacksName = "TOKEN STORE";
constexpr const char* noPacks = "No packs available";
constexpr const char* previewTitle = "TOKEN STORE PREVIEW";
constexpr const char* previewMessage = "Token bundles are shown for layout review. Checkout will connect when the "
                                       "Tessaly Music Group website is active.";
constexpr const char* windowName = "ACCOUNT";
} // namespace text

// The sample account of preview mode.
namespace sample
{
constexpr const char* nameLine = "LOCAL PREVIEW / SAMPLE ACCOUNT";
constexpr const char* packNames[] = { "STARTER", "CREATOR", "STUDIO" };
// Indexed with the slot clamped to 0..2, so any slot maps to one of these three.
constexpr int packTokens[] = { 100, 300, 600 };

// The history has exactly shownActivities entries, so preview fills every activity row.
AccountRecord account()
{
    AccountRecord record;
    record.name = nameLine;
    record.tokens = { 600, 380, 220, {} };
    record.history = { { "Mastering render", -80 }, { "Bought 300 tokens", 300 }, { "Stem separation", -90 },
        { "Sample pack unlock", -120 }, { "Bought 300 tokens", 300 }, { "Mastering render", -70 } };
    return record;
}
} // namespace sample

// The measures that layout and painting share; w and h are the panel's size.
struct Geometry
{
    int w, h;
    int W, H; // the inside, less a margin of 22 all round
    int s, p; // height and top of the pack strip
    int n, c; // packs shown and the width of one pack cell
};

// For the default 920 × 660 with three packs: W 876, H 616, strip height 132, strip top 22 + 616 −
// 132 = 506, cell width 292. Dividing by at least 1 keeps the cell width defined with no packs,
// when the one placeholder card takes the whole strip.
Geometry geometryFor (int w, int h, int visiblePacks)
{
    const auto W = juce::jmax (w - 44, 0);
    const auto H = juce::jmax (h - 44, 0);
    const auto s = juce::jmin (H, 132);
    return { w, h, W, H, s, 22 + H - s, visiblePacks, W / juce::jmax (visiblePacks, 1) };
}

// Without a current look both helpers fall back to a plain font of the given height and ignore the
// weight.
juce::Font mono (float height, int weight)
{
    return currentLook != nullptr ? currentLook->monoFont (height, weight) : juce::Font (height);
}

juce::Font sans (float height, int weight)
{
    return currentLook != nullptr ? currentLook->sansFont (height, weight) : juce::Font (height);
}

void drawLine (juce::Graphics& g, const juce::String& line, juce::Rectangle<int> area, juce::Font font,
    juce::Colour colour, juce::Justification justification = juce::Justification::centredLeft)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (line, area, justification, true);
}
} // namespace

// Preview drops the given data, so getPack finds no array and the preview branches of the pack
// accessors supply sample values.
AccountStorePanel::AccountStorePanel (const juce::var& accountData, bool previewMode)
    : account (previewMode ? juce::var() : accountData)
    , preview (previewMode)
{
    // openPage is a replaceable member; buy calls it only when it holds a function.
    openPage = [] (const juce::String& address) { return platform::openExternally (address); };

    const char* captions[] = { "BUY 100", "BUY 300", "BUY 600" };
    for (size_t j = 0; j < buyButtons.size(); ++j)
    {
        buyButtons[j].setButtonText (captions[j]);
        // j is captured by value so each button buys its own slot; resized later replaces these
        // captions with the shown pack's token count.
        buyButtons[j].onClick = [this, j] { buy ((int) j); };
    }
    // showPage does not clamp, so paging stays in range only because resized disables previous on
    // the first page and next on the last.
    previousButton.onClick = [this] { showPage (packPage - packsPerPage); };
    nextButton.onClick = [this] { showPage (packPage + packsPerPage); };

    for (auto* button : { &previousButton, &nextButton, &buyButtons[0], &buyButtons[1], &buyButtons[2] })
    {
        setKind (*button, "ghost");
        addAndMakeVisible (*button);
    }
    setSize (920, 660);
}

AccountStorePanel::~AccountStorePanel() = default;

void AccountStorePanel::setAccountData (const juce::var& accountData)
{
    account = accountData;
    // The new data may hold fewer packs; e.g. packPage 3 with a new count of 2 resets to 0 so the
    // panel does not show an empty page.
    if (packPage >= getPackCount())
        packPage = 0;
    resized();
    repaint();
}

int AccountStorePanel::getPackCount() const
{
    // Exactly one full page, so preview never shows the paging buttons.
    if (preview)
        return packsPerPage;
    const auto* packs = account.getProperty ("tokenPacks", {}).getArray();
    return packs != nullptr ? packs->size() : 0;
}

juce::var AccountStorePanel::getPack (int slot) const
{
    // The slot is relative to the current page; an index outside the array, or no array at all,
    // gives a void var.
    const auto* packs = account.getProperty ("tokenPacks", {}).getArray();
    const auto index = packPage + slot;
    if (packs == nullptr || index < 0 || index >= packs->size())
        return {};
    return (*packs)[index];
}

juce::String AccountStorePanel::getPackName (int slot) const
{
    if (preview)
        return sample::packNames[juce::jlimit (0, 2, slot)];
    return packName (getPack (slot));
}

juce::String AccountStorePanel::getPackTokensText (int slot) const
{
    if (preview)
        return juce::String (sample::packTokens[juce::jlimit (0, 2, slot)]) + " TOKENS";
    return packTokensText (getPack (slot));
}

juce::String AccountStorePanel::getPackPriceText (int slot) const
{
    // Sample packs carry no price, so paint shows their token count alone.
    if (preview)
        return {};
    return packPriceText (getPack (slot));
}

int AccountStorePanel::visiblePackCount() const
{
    // e.g. 7 packs: page 0 or 3 shows 3, page 6 shows 1; a page past the end clamps to 0.
    return juce::jlimit (0, packsPerPage, getPackCount() - packPage);
}

void AccountStorePanel::showPage (int firstPack)
{
    packPage = firstPack;
    resized();
    repaint();
}

void AccountStorePanel::buy (int slot)
{
    if (preview)
    {
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::InfoIcon, text::previewTitle, text::previewMessage);
        return;
    }
    if (openPage)
        openPage (tokenStoreAddress (packId (getPack (slot))));
}

void AccountStorePanel::resized()
{
    const auto [w, h, W, H, s, p, n, c] = geometryFor (getWidth(), getHeight(), visiblePackCount());
    const auto count = getPackCount();

    // Paging controls appear only with more packs than one page holds.
    const auto paged = count > packsPerPage;
    // Placed 35 px above the strip's top, aligned to the panel's right edge.
    previousButton.setBounds (w - 224, p - 35, 100, 26);
    nextButton.setBounds (w - 118, p - 35, 90, 26);
    previousButton.setVisible (paged);
    nextButton.setVisible (paged);
    previousButton.setEnabled (packPage > 0);
    nextButton.setEnabled (packPage + packsPerPage < count);

    for (int j = 0; j < (int) buyButtons.size(); ++j)
    {
        auto& button = buyButtons[(size_t) j];
        // Buttons past the visible pack count are hidden and not placed.
        button.setVisible (j < n);
        if (j >= n)
            continue;
        // Takes the first word of the tokens text, e.g. "300 TOKENS" gives "BUY 300".
        button.setButtonText ("BUY " + getPackTokensText (j).upToFirstOccurrenceOf (" ", false, false));
        // With cell width 292 the buttons sit at x 36, 328 and 620, each 264 wide, 65 px above the
        // bottom.
        button.setBounds (36 + c * j, h - 65, c - 28, 32);
    }
}

void AccountStorePanel::paint (juce::Graphics& g)
{
    using namespace palette;
    const auto [w, h, W, H, s, p, n, c] = geometryFor (getWidth(), getHeight(), visiblePackCount());
    const auto count = getPackCount();
    // Preview ignores the account data entirely and draws the sample.
    const auto record = preview ? sample::account() : readAccount (account);
    const auto& balance = record.tokens;

    g.fillAll (background);

    // Title row.
    const auto t = juce::jmin (H, 42);
    const juce::Rectangle<int> titleRow (22, 22, W, t);
    drawLine (g, text::heading, titleRow, mono (20.0f, 2), palette::text);
    drawLine (g, accountNameLine (record), titleRow, mono (11.0f, 1), violet, juce::Justification::centredRight);

    // Balance card.
    const auto k = juce::jmin (H - t, 112);
    const juce::Rectangle<float> card (22.0f, (float) (22 + t), (float) W, (float) k);
    g.setColour (raised);
    g.fillRoundedRectangle (card, 9.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (card, 9.0f, 1.0f);

    // The card splits in two: the large balance on the left, bought and spent stacked on the
    // right.
    const auto half = W / 2;
    const auto inner = juce::jmax (k - 20, 0);
    const auto y0 = t + 32;
    const auto leftWidth = juce::jmax (half - 36, 0);
    const auto balanceHeight = juce::jmin (inner, 48);
    drawLine (g, juce::String (balance.left), { 40, y0, leftWidth, balanceHeight }, mono (36.0f, 2), gold);
    drawLine (g, balanceCaption (balance), { 40, y0 + balanceHeight, leftWidth, inner - balanceHeight },
        mono (12.0f, 1), palette::text);

    const auto rightX = half + 36;
    const auto rightWidth = juce::jmax (W - half - 28, 0);
    auto y = y0;
    auto rest = inner;
    // Each row takes the smaller of its share and what is left, so the stack never runs past the
    // card's inside; the last row passes rest and takes all that remains.
    const auto strip = [&] (const juce::String& line, int most, juce::Font font, juce::Colour colour)
    {
        const auto height = juce::jmin (rest, most);
        drawLine (g, line, { rightX, y, rightWidth, height }, font, colour);
        y += height;
        rest -= height;
    };
    strip (text::bought, 26, sans (15.0f, 0), muted);
    strip (juce::String (balance.bought), 24, mono (16.0f, 1), palette::text);
    strip (text::spent, 24, sans (15.0f, 0), muted);
    strip (juce::String (balance.spent), rest, mono (16.0f, 1), palette::text);

    // Activity column.
    const auto gap = juce::jmin (H - t - k, 16);
    const auto y3 = 22 + t + k + gap;
    const auto columnHeight = juce::jmax (juce::jmin (H - t - k - gap, 244), 0);
    // With W 876: half 438, so the column starts at x 460 and is 428 wide.
    const auto lc = juce::jmin (half - 10, W);
    const auto x = lc + 32;
    const auto r = juce::jmax (W - lc - 20, 0);
    const auto headingHeight = juce::jmin (columnHeight, 24);
    drawLine (g, text::activityHeading, { x, y3, r, headingHeight }, mono (14.0f, 1), palette::text);

    auto rowTop = y3 + headingHeight;
    auto remaining = columnHeight - headingHeight;
    // Rows shrink to zero height once the column's remaining height runs out.
    const auto shown = juce::jmin ((int) record.history.size(), shownActivities);
    for (int i = 0; i < shown; ++i)
    {
        const auto& activity = record.history[(size_t) i];
        const auto rowHeight = juce::jmin (remaining, 32);
        if (r > 0)
        {
            g.setColour (withAlphaFraction (outline, 0.7f));
            g.fillRect (x, rowTop + rowHeight - 1, r, 1);
        }
        const auto amount = activityAmountText (activity.amount);
        drawLine (g, activity.label, { x, rowTop, juce::jmax (r - 52, 0), rowHeight }, sans (13.5f, 0), palette::text);
        drawLine (g, amount, { x + r - 52, rowTop, 52, rowHeight }, mono (13.0f, 1),
            amount.startsWith ("+") ? green : muted, juce::Justification::centredRight);
        rowTop += rowHeight;
        remaining -= rowHeight;
    }

    // Pack strip and cards.
    if (count > packsPerPage)
        drawLine (g, packStripText (packPage, n, count), { 28, p - 35, 340, 26 }, mono (12.0f, 1), muted);

    // At least one card is drawn; with no packs it is a placeholder carrying the no-packs texts.
    for (int j = 0; j < juce::jmax (n, 1); ++j)
    {
        const juce::Rectangle<float> packCard ((float) (27 + c * j), (float) p, (float) juce::jmax (c - 10, 0), (float) s);
        g.setColour (raised);
        g.fillRoundedRectangle (packCard, 7.0f);
        g.setColour (packOutline);
        g.drawRoundedRectangle (packCard, 7.0f, 1.0f);

        const auto left = 37 + c * j;
        const auto width = juce::jmax (c - 30, 0);
        juce::String name = text::noPacksName;
        juce::String offer = text::noPacks;
        if (n > 0)
        {
            name = getPackName (j);
            offer = getPackTokensText (j);
            // The price is appended only when present, giving "tokens / price".
            if (const auto price = getPackPriceText (j); price.isNotEmpty())
                offer << " / " << price;
        }
        drawLine (g, name, { left, p + 7, width, juce::jmin (juce::jmax (s - 14, 0), 20) }, mono (10.5f, 1), muted);
        drawLine (g, offer, { left, p + 18, width, juce::jmax (juce::jmin (s, 48) - 18, 0) }, mono (14.0f, 2), gold);
    }
}

// The returned pointer is the same panel handed to launchDialog.
AccountStorePanel* openAccountWindow (juce::Component* owner, const juce::var& account, bool preview)
{
    auto* panel = new AccountStorePanel (account, preview);
    launchDialog (
        owner, juce::String (build::productName).toUpperCase() + " / " + text::windowName, palette::background, panel);
    return panel;
}
} // namespace t0rv4
