/*
 * Reads the server's account data object into an AccountRecord and turns records, balances and
 * token-pack vars into the text that the toolbar and the account panel show. Every lookup goes
 * through memberOf, textOf and integerOf, so a member that is missing, not inside an object or of
 * the wrong type falls back to a default instead of failing. The formatters keep no state and can
 * be called in any order.
 */
#include "ui/AccountView.h"

#include "BuildConfig.h"

namespace t0rv4
{
namespace
{
// Any numeric var (int, int64 or double) is cast to int64, so a double 4.9 becomes 4; strings,
// bools and void give the fallback.
juce::int64 integerOf (const juce::var& value, juce::int64 fallback)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (juce::int64) value;
    return fallback;
}

// Only a real string is used, so a number stored where text is expected gives the fallback, not
// its digits.
juce::String textOf (const juce::var& value, const juce::String& fallback = {})
{
    return value.isString() ? value.toString() : fallback;
}

// A void var comes back when object is not an object or lacks the member, so nested lookups such
// as memberOf (memberOf (data, "account"), "name") need no checks between steps.
juce::var memberOf (const juce::var& object, const char* name)
{
    return object.isObject() ? object.getProperty (name, {}) : juce::var();
}
} // namespace

AccountRecord readAccount (const juce::var& data)
{
    AccountRecord record;
    const auto account = memberOf (data, "account");
    record.name = textOf (memberOf (account, "name"));
    record.email = textOf (memberOf (account, "email"));

    const auto tokens = memberOf (data, "tokens");
    auto& balance = record.tokens;
    balance.bought = integerOf (memberOf (tokens, "bought"), 0);
    balance.spent = integerOf (memberOf (tokens, "spent"), 0);
    // The fallback is bought minus spent clamped at zero (bought 100, spent 130 gives 0); a
    // numeric server value, even a negative one, is kept as given.
    balance.left = integerOf (memberOf (tokens, "left"), juce::jmax (balance.bought - balance.spent, (juce::int64) 0));
    balance.environment = textOf (memberOf (tokens, "environment"));

    // getArray gives null for a missing or non-array "history", which leaves the history empty.
    if (const auto* history = memberOf (data, "history").getArray())
    {
        for (const auto& item : *history)
        {
            TokenActivity activity;
            // Passing the default label as the fallback keeps "Token activity" when the item has
            // no string label.
            activity.label = textOf (memberOf (item, "label"), activity.label);
            activity.amount = integerOf (memberOf (item, "amount"), 0);
            record.history.push_back (activity);
        }
    }
    return record;
}

juce::String accountNameLine (const AccountRecord& record)
{
    return record.name.isNotEmpty() ? record.name : record.email;
}

juce::String tokenStoreCaption (const TokenBalance& balance)
{
    // A negative balance is shown as 0.
    const auto shown = juce::jmax (balance.left, (juce::int64) 0);
    return juce::String (balance.environment == "sandbox" ? "TEST TOKENS " : "TOKENS ") + juce::String (shown);
}

juce::String balanceCaption (const TokenBalance& balance)
{
    return balance.environment == "sandbox" ? "TEST TOKENS AVAILABLE" : "TOKENS AVAILABLE";
}

juce::String activityAmountText (juce::int64 amount)
{
    // Only positive amounts get a sign added: 5 gives "+5", 0 gives "0", and -3 gives "-3" from
    // the number itself.
    return (amount > 0 ? "+" : "") + juce::String (amount);
}

juce::String packName (const juce::var& pack)
{
    return textOf (memberOf (pack, "name"), "Token pack");
}

juce::String packTokensText (const juce::var& pack)
{
    return juce::String (integerOf (memberOf (pack, "tokens"), 0)) + " TOKENS";
}

juce::String packPriceText (const juce::var& pack)
{
    const auto price = memberOf (pack, "price");
    // The same numeric test as integerOf, but the fraction is kept: 4.5 gives "$4.50 USD", and a
    // non-numeric price gives "$0.00 USD".
    const auto value = price.isInt() || price.isInt64() || price.isDouble() ? (double) price : 0.0;
    return "$" + juce::String (value, 2) + " USD";
}

juce::String packId (const juce::var& pack)
{
    return textOf (memberOf (pack, "id"));
}

juce::String packStripText (int packPage, int visibleCount, int packCount)
{
    // packPage is the zero-based index of the first shown pack: 3 with 2 visible of 5 gives "4 - 5
    // OF 5".
    return "TOKEN PACKS   " + juce::String (packPage + 1) + " - " + juce::String (packPage + visibleCount) + " OF "
        + juce::String (packCount);
}

juce::String tokenStoreAddress (const juce::String& id)
{
    // Letters, digits and , $ _ - . * ! ' ( ) stay; every other UTF-8 byte becomes %XX.
    return juce::String (build::serverUrl) + "/tokens.php#" + juce::URL::addEscapeChars (id, false, true);
}
} // namespace t0rv4
