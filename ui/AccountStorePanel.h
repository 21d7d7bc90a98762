#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace t0rv4
{
/** The account window's content (920 x 660): the account's name, its token balance,
    the recent token activity and the token packs on sale, three at a time, each with
    a BUY button that opens the maker's token store page. In preview mode it shows
    fixed sample data and BUY only explains that checkout is not connected. */
class AccountStorePanel : public juce::Component
{
public:
    /** account: the "/account" answer's data object; ignored in preview mode. */
    AccountStorePanel (const juce::var& account, bool preview);
    ~AccountStorePanel() override;

    /** New account data (empty at sign-out); back to the first packs when the page
        shown no longer exists. */
    void setAccountData (const juce::var& account);

    /** The packs, each by its slot 0..2 counted from the first pack shown. */
    int getPackCount() const;
    juce::var getPack (int slot) const;
    juce::String getPackName (int slot) const;
    juce::String getPackTokensText (int slot) const;
    juce::String getPackPriceText (int slot) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens a web page in the user's browser. */
    std::function<bool (const juce::String& address)> openPage;

private:
    int visiblePackCount() const;
    void showPage (int firstPack);
    void buy (int slot);

    juce::var account;
    bool preview = false;
    int packPage = 0;
    juce::TextButton previousButton { "PREVIOUS" };
    juce::TextButton nextButton { "NEXT" };
    std::array<juce::TextButton, 3> buyButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountStorePanel)
};

/** Opens the account window over owner (centred around it; may be null) without
    waiting: modal, native title bar, resizable, closed by Escape, deleted when
    closed. Returns its panel, which lives as long as the window. */
AccountStorePanel* openAccountWindow (juce::Component* owner, const juce::var& account, bool preview);
} // namespace t0rv4
