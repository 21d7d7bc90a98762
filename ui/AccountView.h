#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The account data of GET "/account" as the toolbar and the account panel read it.
// Every member may be missing; a missing or wrongly typed one reads as its default.
namespace t0rv4
{
struct TokenBalance
{
    juce::int64 bought = 0;
    juce::int64 spent = 0;
    juce::int64 left = 0; // the server's value as given, else max(bought - spent, 0)
    juce::String environment; // "sandbox" for test tokens
};

struct TokenActivity
{
    juce::String label { "Token activity" };
    juce::int64 amount = 0;
};

/** The answer's "data" object read into one record. */
struct AccountRecord
{
    juce::String name; // "account"."name"
    juce::String email; // "account"."email"
    TokenBalance tokens;
    std::vector<TokenActivity> history; // all of "history", in order
};

AccountRecord readAccount (const juce::var& data);

/** The name line of the account panel: the name, else the e-mail, else empty. */
juce::String accountNameLine (const AccountRecord&);

/** The TOKEN STORE button after a good answer: "TEST TOKENS n" for the environment
    "sandbox" (exactly), else "TOKENS n", with n = max(left, 0). */
juce::String tokenStoreCaption (const TokenBalance&);

/** The caption under the panel's balance. */
juce::String balanceCaption (const TokenBalance&);

/** An activity amount: "+n" above 0, else the plain number. */
juce::String activityAmountText (juce::int64 amount);

/** One element of "tokenPacks" read for the panel. */
juce::String packName (const juce::var& pack); // "Token pack" when missing
juce::String packTokensText (const juce::var& pack); // "250 TOKENS"
juce::String packPriceText (const juce::var& pack); // "$4.50 USD"
juce::String packId (const juce::var& pack); // empty when missing

/** The heading over the pack cards when they are paged:
    "TOKEN PACKS   4 - 5 OF 5". */
juce::String packStripText (int packPage, int visibleCount, int packCount);

/** The token store page of the maker's web server for one pack: "/tokens.php#"
    and the id escaped for use in an address. */
juce::String tokenStoreAddress (const juce::String& packId);
} // namespace t0rv4
