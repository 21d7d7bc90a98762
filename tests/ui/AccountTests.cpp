/*
 * Checks how account JSON becomes token, history and pack text, and how the store panel pages
 * through its packs. Raw JSON text is parsed with json and handed to readAccount or to the pack
 * text functions. The panel tests build an AccountStorePanel from the five-pack fixture and drive
 * it through its PREVIOUS, NEXT and BUY buttons, which are found by caption among the panel's
 * direct children. Each fixture mixes malformed values in with normal ones, so the fallbacks are
 * pinned next to the usual results.
 */
#include "BuildConfig.h"
#include "ui/AccountStorePanel.h"
#include "ui/AccountView.h"

#include <gtest/gtest.h>

using namespace t0rv4;

namespace
{
// Empty or invalid text parses to a void var, which the last TokenCaptions cases use to check the
// all-zero fallback.
juce::var json (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

// The packs cover several cases: a complete pack, a pack with no name or price, a decimal price, a
// whole-number price, and an id holding a space and a slash with string-typed tokens and price.
// Three per page gives a full first page and a second page of two.
const char* fivePacks = R"({
    "tokenPacks": [
        {"id": "starter-100", "name": "STARTER", "tokens": 100, "price": 4.99},
        {"id": "creator-300", "tokens": 300},
        {"id": "studio-600", "name": "STUDIO", "tokens": 250, "price": 4.5},
        {"id": "label-1500", "name": "LABEL", "tokens": 1500, "price": 49},
        {"id": "gift card/2025", "name": "GIFT CARD", "tokens": "many", "price": "10"}
    ]})";

// Searches direct children only and returns the first TextButton whose caption matches exactly, or
// nullptr.
juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& caption)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == caption)
            return button;
    return nullptr;
}

// Results keep child order, so an index into them matches a pack slot. Hidden BUY buttons are left
// out, so the count equals the packs on the current page.
std::vector<juce::TextButton*> visibleBuyButtons (juce::Component& parent)
{
    std::vector<juce::TextButton*> found;
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->isVisible() && button->getButtonText().startsWith ("BUY "))
            found.push_back (button);
    return found;
}
} // namespace

TEST (AccountView, TokenCaptions)
{
    struct Case
    {
        const char* data;
        const char* toolbar;
        const char* panel;
        juce::int64 left;
    };
    // A derived left is bought minus spent, floored at 0: 600 - 380 = 220, and 100 - 130 gives 0.
    // An explicit left of -5 is stored as given, yet both captions show 0. Only lowercase sandbox
    // adds TEST. Non-numeric fields count as 0. 3000000000 - 1 = 2999999999 needs 64-bit
    // arithmetic. A non-object root or empty text yields zeros.
    const Case cases[] = {
        { R"({"tokens": {"bought": 600, "spent": 380}})", "TOKENS 220", "TOKENS AVAILABLE", 220 },
        { R"({"tokens": {"bought": 100, "spent": 130}})", "TOKENS 0", "TOKENS AVAILABLE", 0 },
        { R"({"tokens": {"left": -5}})", "TOKENS 0", "TOKENS AVAILABLE", -5 },
        { R"({"tokens": {"left": 42, "environment": "sandbox"}})", "TEST TOKENS 42", "TEST TOKENS AVAILABLE", 42 },
        { R"({"tokens": {"left": 42, "environment": "Sandbox"}})", "TOKENS 42", "TOKENS AVAILABLE", 42 },
        { R"({"tokens": {"bought": "600", "spent": true, "left": null}})", "TOKENS 0", "TOKENS AVAILABLE", 0 },
        { R"({"tokens": {"bought": 3000000000, "spent": 1}})", "TOKENS 2999999999", "TOKENS AVAILABLE", 2999999999 },
        { R"([])", "TOKENS 0", "TOKENS AVAILABLE", 0 },
        { "", "TOKENS 0", "TOKENS AVAILABLE", 0 },
    };
    for (const auto& c : cases)
    {
        const auto record = readAccount (json (c.data));
        EXPECT_EQ (tokenStoreCaption (record.tokens), c.toolbar) << c.data;
        EXPECT_EQ (balanceCaption (record.tokens), c.panel) << c.data;
        EXPECT_EQ (record.tokens.left, c.left) << c.data;
    }
}

TEST (AccountView, NameLineAndActivity)
{
    // Every history element gives a row, even one that is not an object. A missing or non-text
    // label becomes "Token activity", and an amount that cannot be read becomes 0.
    auto record = readAccount (json (R"({
        "account": {"name": "Ada", "email": "ada@example.com"},
        "history": [{"amount": -80, "label": "Render"}, {"amount": 300}, {"label": 7, "amount": 0}, 5]})"));
    EXPECT_EQ (accountNameLine (record), "Ada");
    ASSERT_EQ (record.history.size(), 4u);
    EXPECT_EQ (record.history[0].label, "Render");
    EXPECT_EQ (activityAmountText (record.history[0].amount), "-80");
    EXPECT_EQ (record.history[1].label, "Token activity");
    // Positive amounts gain a plus sign, negatives keep their minus, and zero stays bare.
    EXPECT_EQ (activityAmountText (record.history[1].amount), "+300");
    EXPECT_EQ (record.history[2].label, "Token activity");
    EXPECT_EQ (activityAmountText (record.history[2].amount), "0");
    EXPECT_EQ (record.history[3].amount, 0);

    EXPECT_EQ (accountNameLine (readAccount (json (R"({"account": {"name": "", "email": "b@example.com"}})"))),
        "b@example.com");
    // An account that is not an object gives an empty name line. A history that is not an array
    // gives no rows.
    EXPECT_EQ (accountNameLine (readAccount (json (R"({"account": "Ada", "history": {"amount": 1}})"))), "");
    EXPECT_TRUE (readAccount (json (R"({"history": {"amount": 1}})")).history.empty());
}

TEST (AccountView, PackTextsAndStoreAddress)
{
    // A missing name becomes "Token pack". Prices print with two decimals and a USD suffix, so 4.5
    // shows as $4.50 and 49 as $49.00. A missing price, a string price and a string token count
    // all read as 0.
    const auto packs = json (fivePacks)["tokenPacks"];
    EXPECT_EQ (packName (packs[0]), "STARTER");
    EXPECT_EQ (packName (packs[1]), "Token pack");
    EXPECT_EQ (packTokensText (packs[2]), "250 TOKENS");
    EXPECT_EQ (packPriceText (packs[2]), "$4.50 USD");
    EXPECT_EQ (packPriceText (packs[0]), "$4.99 USD");
    EXPECT_EQ (packPriceText (packs[1]), "$0.00 USD");
    EXPECT_EQ (packPriceText (packs[3]), "$49.00 USD");
    EXPECT_EQ (packTokensText (packs[4]), "0 TOKENS");
    EXPECT_EQ (packPriceText (packs[4]), "$0.00 USD");

    // The arguments are first index, count shown and total: index 0 with 3 shown reads 1 - 3, and
    // index 3 with 2 shown reads 4 - 5.
    EXPECT_EQ (packStripText (0, 3, 5), "TOKEN PACKS   1 - 3 OF 5");
    EXPECT_EQ (packStripText (3, 2, 5), "TOKEN PACKS   4 - 5 OF 5");

    // Ids are percent-escaped after the fragment mark. The listed punctuation passes through
    // unchanged. Space, slash, #, ?, &, =, % and ~ become uppercase hex. Non-ASCII text is escaped
    // byte by byte from UTF-8, and an empty id leaves the bare base.
    const juce::String base = juce::String (build::serverUrl) + "/tokens.php#";
    const std::pair<juce::String, juce::String> ids[] = {
        { "starter-100", "starter-100" },
        { "gift card/2025", "gift%20card%2F2025" },
        { ",$_-.*!'()", ",$_-.*!'()" },
        { "a#b?c&d=e%f~g", "a%23b%3Fc%26d%3De%25f%7Eg" },
        { juce::CharPointer_UTF8 ("\xc3\xbc"), "%C3%BC" },
        { "", "" },
    };
    for (auto& [id, escaped] : ids)
        EXPECT_EQ (tokenStoreAddress (id), base + escaped) << id;
}

TEST (AccountStorePanel, PagesThroughFivePacks)
{
    AccountStorePanel panel (json (fivePacks), false);
    ASSERT_EQ (panel.getWidth(), 920);
    ASSERT_EQ (panel.getHeight(), 660);
    auto* previous = buttonNamed (panel, "PREVIOUS");
    auto* next = buttonNamed (panel, "NEXT");
    ASSERT_NE (previous, nullptr);
    ASSERT_NE (next, nullptr);

    EXPECT_EQ (panel.getPackCount(), 5);
    EXPECT_EQ (panel.getPackName (0), "STARTER");
    EXPECT_EQ (panel.getPackName (1), "Token pack");
    EXPECT_EQ (panel.getPackTokensText (2), "250 TOKENS");
    EXPECT_EQ (panel.getPackPriceText (2), "$4.50 USD");
    EXPECT_TRUE (previous->isVisible() && next->isVisible());
    EXPECT_FALSE (previous->isEnabled());
    EXPECT_TRUE (next->isEnabled());
    auto buys = visibleBuyButtons (panel);
    ASSERT_EQ (buys.size(), 3u);
    EXPECT_EQ (buys[2]->getButtonText(), "BUY 250");
    // The columns split the 876-pixel content width equally. Three packs give c = 292, so the
    // middle button starts at 36 + 292, is c - 28 wide and sits 65 pixels above the bottom.
    EXPECT_EQ (buys[1]->getBounds(), juce::Rectangle<int> (36 + 292, 660 - 65, 292 - 28, 32)); // W = 876, c = 292

    next->onClick();
    EXPECT_EQ (panel.getPackName (0), "LABEL");
    EXPECT_EQ (panel.getPackName (1), "GIFT CARD");
    // The last page has an empty third slot, so getPack returns a void var.
    EXPECT_TRUE (panel.getPack (2).isVoid());
    EXPECT_TRUE (previous->isEnabled());
    EXPECT_FALSE (next->isEnabled());
    buys = visibleBuyButtons (panel);
    ASSERT_EQ (buys.size(), 2u);
    EXPECT_EQ (buys[0]->getButtonText(), "BUY 1500");
    // The caption uses the parsed token count, so the string "many" shows as BUY 0.
    EXPECT_EQ (buys[1]->getButtonText(), "BUY 0");
    EXPECT_EQ (buys[1]->getBounds(), juce::Rectangle<int> (36 + 438, 595, 438 - 28, 32)); // c = 876 / 2

    // BUY reads the pack when pressed and escapes its id.
    juce::StringArray opened;
    // Replacing openPage captures the address BUY asks to open.
    panel.openPage = [&] (const juce::String& address)
    {
        opened.add (address);
        return true;
    };
    buys[1]->onClick();
    EXPECT_EQ (opened, juce::StringArray (juce::String (build::serverUrl) + "/tokens.php#gift%20card%2F2025"));

    // New data keeps the second page while it exists, else goes back to the first.
    panel.setAccountData (json (R"({"tokenPacks": [{}, {}, {}, {"name": "FOURTH"}]})"));
    // Four packs still fill a second page, so slot 0 shows the fourth pack.
    EXPECT_EQ (panel.getPackName (0), "FOURTH");
    panel.setAccountData (json (R"({"tokenPacks": [{"name": "ONLY"}]})"));
    EXPECT_EQ (panel.getPackName (0), "ONLY");
    // One pack leaves no second page, so both paging buttons are hidden.
    EXPECT_FALSE (previous->isVisible() || next->isVisible());

    panel.setAccountData ({});
    EXPECT_EQ (panel.getPackCount(), 0);
    EXPECT_TRUE (visibleBuyButtons (panel).empty());
}

TEST (AccountStorePanel, PreviewPacks)
{
    // Preview mode shows three fixed packs with no prices instead of the data's packs. For
    // example, it shows 600 tokens where the data's third pack holds 250.
    AccountStorePanel panel (json (fivePacks), true);
    EXPECT_EQ (panel.getPackCount(), 3);
    const char* names[] = { "STARTER", "CREATOR", "STUDIO" };
    const char* tokens[] = { "100 TOKENS", "300 TOKENS", "600 TOKENS" };
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ (panel.getPackName (slot), names[slot]);
        EXPECT_EQ (panel.getPackTokensText (slot), tokens[slot]);
        EXPECT_EQ (panel.getPackPriceText (slot), "");
    }
    // A slot past the end returns the last preview pack's name.
    EXPECT_EQ (panel.getPackName (7), "STUDIO");
    EXPECT_EQ (buttonNamed (panel, "PREVIOUS")->isVisible(), false);

    const auto buys = visibleBuyButtons (panel);
    ASSERT_EQ (buys.size(), 3u);
    EXPECT_EQ (buys[0]->getButtonText(), "BUY 100");
    EXPECT_EQ (buys[2]->getButtonText(), "BUY 600");
}
