#pragma once

#include "catalog/Catalog.h"
#include "install/InstalledProducts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace t0rv4
{
class PluginRow;

/** A card's state, derived from its product and what is installed of it. There is no value 0. */
enum class RowState
{
    NotForPlatform = 1, // nothing installed, no download for this system
    Installable = 2, // nothing installed, a download for this system exists
    UpToDate = 3, // installed, not older than the latest version
    UpdateAvailable = 4, // installed, the latest version is newer
    InstalledVersionUnknown = 5, // installed, but the installed or the latest version is empty
    WebProduct = 6 // kind "web": runs in the browser
};

//==============================================================================
// The card's rules as plain functions of its product and installed state, so they
// can be checked without a window.

/** "Windows" for the key "windows", "Mac" for "mac", "Linux" for any other key. */
juce::String platformDisplayName (const juce::String& key = platformKey);

/** The product's download for this system has an address. */
bool productHasWindowsBuild (const CatalogProduct&);

RowState rowStateOf (const CatalogProduct&, const InstalledState&);

/** Required flag, something installed, a download for this system, a latest version,
    and the state UpdateAvailable or InstalledVersionUnknown. */
bool updateRequiredFor (const CatalogProduct&, const InstalledState&);

/** Whether the idle main button is enabled; also the first key of the card order. */
bool mainActionEnabledFor (const CatalogProduct&, const InstalledState&);

/** The main button's caption while an operation with this step text runs. */
juce::String busyCaptionFor (const juce::String& operationText, bool somethingInstalled);

/** Captions, kinds, enablement, tooltip and visibility of a card's buttons. */
struct CardButtons
{
    juce::String mainCaption;
    juce::String mainKind; // "solid" or "ghost"
    bool mainEnabled = false;
    juce::String mainTooltip;
    bool startVisible = false;
    bool moreEnabled = false;
};

CardButtons cardButtonsFor (const CatalogProduct&, const InstalledState&, bool busy, const juce::String& operationText);

/** The status row under the description: its text, colour and whether the dot is filled. */
struct CardStatus
{
    juce::String text;
    juce::Colour colour;
    bool filledDot = false;
};

CardStatus cardStatusFor (const CatalogProduct&, const InstalledState&);

/** Where a card of the given size puts its picture, texts and buttons. */
struct CardLayout
{
    juce::Rectangle<int> imageArea, textArea, moreButton, mainButton, startButton;
};

CardLayout cardLayoutFor (int width, int height, bool startVisible);

/** The placeholder picture of a product without one: the same id always gives the same one. */
struct CardPlaceholder
{
    juce::Colour accent; // violet for an odd id hash, gold for an even one
    std::array<int, 56> barHalves {}; // half height of each bar, 5 to 34
    juce::String letter; // brand initial for project files, else the name's first letter
};

CardPlaceholder cardPlaceholderFor (const CatalogProduct&);

/** The strip above the buttons that holds the progress bar or the red message line. */
struct CardBottomZone
{
    juce::Rectangle<int> zone; // (12, zy, iW, z)
    juce::Rectangle<int> track; // the progress bar, at the top of the zone
    juce::Rectangle<int> fill; // gold part of the bar
    juce::Rectangle<int> label; // step text and percent, below the bar
};

/** Progress below 0 is indeterminate: a quarter-width segment that sweeps once per
    1400 ms of the millisecond counter. */
CardBottomZone cardBottomZoneFor (int width, int height, double progress, juce::uint32 millisecondCounter);

/** "50%" for 0.5; empty for an indeterminate progress. */
juce::String progressPercentText (double progress);

//==============================================================================
/**
    The tile of one catalogue product in the library grid: picture, texts, status,
    the main action button, START and the "..." actions button. While an install,
    update or removal of its product runs, the card is busy and its main button
    stops the operation.

    Everything runs on the message thread except the reading of cancelFlag, which a
    job does through its own copy of the pointer.
*/
class PluginRow : public juce::Component
{
public:
    /** What a card asks of the main component that made it. */
    struct Listener
    {
        virtual ~Listener () = default;

        /** Every card, in card-list order. A busy card's main button stops each card of its product id. */
        virtual std::vector<PluginRow*> getAllCards () = 0;

        /** START, the main button of web products and of started products. */
        virtual void startProduct (const juce::String& productId) = 0;

        /** The main button when it installs, updates, reinstalls or downloads. */
        virtual void installProduct (const juce::String& productId) = 0;

        /** The "..." button; the menu's target is the card's moreButton. */
        virtual void showProductMenu (PluginRow& card) = 0;

        /** The picture for an artwork address, or an invalid image while there is none
            (asking may start a load). Never called with an empty address. */
        virtual juce::Image getProductImage (const juce::String& address) = 0;
    };

    /** Idle, nothing installed, progress 0, cancel flag false. The owner is not owned and
        may be null (then the buttons do nothing and the placeholder is drawn). */
    PluginRow (Listener* owner, const CatalogProduct& product);
    ~PluginRow () override;

    //==============================================================================
    RowState getState () const;
    bool hasWindowsBuild () const;
    bool isUpdateRequired () const;
    bool isMainActionEnabled () const;

    bool isBusy () const noexcept { return busy; }
    double getProgress () const noexcept { return progress; }
    const juce::String& getOperationText () const noexcept { return operationText; }
    const juce::String& getStatusText () const noexcept { return statusText; }
    juce::Rectangle<int> getImageArea () const noexcept { return imageArea; }
    juce::Rectangle<int> getTextArea () const noexcept { return textArea; }

    /** Turning busy sets progress 0 and clears the status text; turning idle sets
        progress 1 and keeps the status text. Then refreshButtons and a repaint. */
    void setBusy (bool shouldBeBusy, const juce::String& operation);

    /** For a busy card: progress, step text and the busy caption; nothing else. Ignored when idle. */
    void setProgress (double fraction, const juce::String& text);

    /** The red message line under an idle card; empty means none. */
    void setStatusText (const juce::String& text);

    /** Replaces the installed state (from Installer::detectInstalled), then refreshButtons and a repaint. */
    void setInstalledState (const InstalledState& state);

    /** Sets the shared cancel flag; the running job stops at its next progress report. */
    void requestCancel ();

    /** Re-derives the buttons from the state and lays the card out again. */
    void refreshButtons ();

    /** The main button's caption while busy. */
    juce::String busyCaption () const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized () override;

    //==============================================================================
    Listener* const owner;
    CatalogProduct product; // replaced by the grid when a new catalogue is applied
    InstalledState installed;

    /** Each job holds a copy, so the flag outlives the card. The install flow stores
        false before it queues a job. */
    const std::shared_ptr<std::atomic<bool>> cancelFlag;

    juce::TextButton mainButton, startButton, moreButton;

private:
    bool busy = false;
    double progress = 0.0; // 0..1; negative while the length is unknown
    juce::String operationText;
    juce::String statusText;
    juce::Rectangle<int> imageArea, textArea;

    void mainButtonClicked ();
    void paintPicture (juce::Graphics&);
    void paintTextRows (juce::Graphics&);
    void paintBottomZone (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRow)
};
} // namespace t0rv4
