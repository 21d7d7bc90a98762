/*
 * Builds and shows the modal dialog in which the user picks which product updates to queue.
 * launchUpdateChooser creates an UpdateChooserPanel, which turns each UpdateChoice into an
 * UpdateChoiceRow inside a scrolling list and counts the required ones. That count chooses the
 * texts and hides CANCEL, and through UpdateDialogWindow it blocks closing by button or Escape.
 * Confirming passes the ticked product ids to the callback and ends the modal state, after which
 * the window deletes itself together with the panel it owns.
 */
#include "install/UpdateChooser.h"

#include "install/PanelFaces.h"

namespace t0rv4
{
namespace
{
const juce::String requiredTooltip { "Required by Tessaly Quillon Vessary" };

struct ChooserTexts
{
    const char* windowTitle;
    const char* heading;
    const char* subtitle;
    const char* confirm;
};

// One set of texts is for a plain choice and one is for when any update is required.
const ChooserTexts optionalTexts { "TESSALY QUILLON / CHOOSE UPDATES", "Choose updates",
    "Select the products to update. Installers run one at a time.", "QUEUE UPDATES" };
const ChooserTexts requiredTexts { "TESSALY QUILLON / REQUIRED UPDATE", "Required update",
    "Your administrator requires these updates. Installers run one at a time.", "UPDATE REQUIRED" };

// A single required row switches the whole dialog to the required texts.
const ChooserTexts& textsFor (int requiredCount)
{
    return requiredCount > 0 ? requiredTexts : optionalTexts;
}

// Rows start 64 pixels apart but are 58 tall, which leaves a 6-pixel gap between cards.
constexpr int rowPitch = 64;
constexpr int rowHeight = 58;
} // namespace

//==============================================================================
UpdateChoiceRow::UpdateChoiceRow (UpdateChoice c)
    : choice (std::move (c))
{
    addAndMakeVisible (toggle);
    // Every row starts ticked. A required row cannot be unticked because its toggle is disabled.
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setEnabled (!choice.required);
    toggle.setTooltip (choice.required ? requiredTooltip : "Select " + choice.name + " for update");
}

UpdateChoiceRow::~UpdateChoiceRow () = default;

void UpdateChoiceRow::resized ()
{
    // The toggle fills x 12 to 38, left of the text column that starts at x 48.
    toggle.setBounds (12, 0, 26, getHeight ());
}

void UpdateChoiceRow::paint (juce::Graphics& g)
{
    using namespace palette;
    const int w = getWidth ();
    const int h = getHeight ();

    // The card is inset by half a pixel so the 1-pixel outline lands on whole pixels. jmax keeps
    // sizes from going negative on a tiny row.
    const juce::Rectangle<float> box (0.5f, 1.0f, (float)juce::jmax (w - 1, 0), (float)juce::jmax (h - 2, 0));
    g.setColour (raised);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (outline.withAlpha (0.7f));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    // 158 pixels are kept for the left margin and the badge. At w 500 the text runs from x 48 over
    // 342 pixels, and the badge takes x 410 to 500.
    const int textWidth = juce::jmax (0, w - 158);
    const int textHeight = juce::jmax (h - 18, 0);
    // At the row height of 58, textHeight is 40: the name gets 22 pixels from y 9, and the version
    // line gets 18 pixels from y 31.
    const int firstLine = juce::jmin (textHeight, 22);

    g.setColour (text);
    g.setFont (panelSans (15.0f, 2));
    g.drawText (choice.name, 48, 9, textWidth, firstLine, juce::Justification::centredLeft, true);

    // A missing installed version reads as unknown instead of an empty "v".
    const auto from = choice.installedVersion.isNotEmpty () ? "v" + choice.installedVersion
                                                            : juce::String ("Current version unknown");
    g.setColour (muted);
    g.setFont (panelSans (12.5f, 0));
    g.drawText (from + "   ->   v" + choice.latestVersion, 48, 9 + firstLine, textWidth, textHeight - firstLine,
        juce::Justification::centredLeft, true);

    const int badgeWidth = juce::jmin (w, 90);
    g.setColour (choice.required ? red : green);
    g.setFont (panelMono (10.0f, 1));
    g.drawText (
        choice.required ? "REQUIRED" : "UPDATE", w - badgeWidth, 0, badgeWidth, h, juce::Justification::centred, true);
}

//==============================================================================
UpdateChooserPanel::UpdateChooserPanel (
    std::vector<UpdateChoice> choices, std::function<void (const juce::StringArray&)> confirmed)
    : onConfirm (std::move (confirmed))
{
    // Only a vertical scrollbar is shown. The list is a member, so the viewport must not delete
    // it.
    viewport.setScrollBarsShown (true, false);
    viewport.setViewedComponent (&list, false);
    addAndMakeVisible (viewport);

    for (auto& choice : choices)
    {
        requiredCount += choice.required ? 1 : 0;
        // rows owns each row, while list only holds it as a child for display and scrolling.
        list.addAndMakeVisible (rows.add (new UpdateChoiceRow (std::move (choice))));
    }

    setKind (cancelButton, "ghost");
    setKind (confirmButton, "solid");
    addChildComponent (cancelButton);
    // CANCEL exists only when nothing is required.
    cancelButton.setVisible (requiredCount == 0);
    addAndMakeVisible (confirmButton);
    confirmButton.setButtonText (textsFor (requiredCount).confirm);

    cancelButton.onClick = [this]
    {
        // The click is guarded as well, so a required update cannot be dismissed from here.
        if (requiredCount == 0)
            closeDialog ();
    };
    confirmButton.onClick = [this] { confirm (); };

    // The panel's first size comes from the row count. The dialog later sizes its content to
    // match.
    const auto size = updateChooserSize (rows.size ());
    setSize (size.getWidth (), size.getHeight ());
}

UpdateChooserPanel::~UpdateChooserPanel () = default;

void UpdateChooserPanel::confirm ()
{
    juce::StringArray ids;
    // Ids are collected in list order, and only ticked rows count. Required rows are always
    // ticked.
    for (auto* row : rows)
        if (row->toggle.getToggleState ())
            ids.add (row->choice.productId);
    if (onConfirm)
        onConfirm (ids);
    // The dialog closes after the callback returns, so the callback still runs inside the open
    // dialog.
    closeDialog ();
}

void UpdateChooserPanel::closeDialog ()
{
    // Outside a DialogWindow, closing does nothing.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow> ())
        window->exitModalState (0);
}

void UpdateChooserPanel::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    // The viewport starts at y 92, below the heading and subtitle, and leaves 80 pixels at the
    // bottom for the separator and buttons. At h 400 it is 228 tall.
    viewport.setBounds (20, 92, w - 40, h - 172);
    // The list is 12 pixels narrower than the viewport to leave room for the scrollbar. Five rows
    // make it 320 tall, so it scrolls at h 400.
    list.setSize (viewport.getWidth () - 12, rowPitch * rows.size ());
    for (int i = 0; i < rows.size (); ++i)
        rows[i]->setBounds (0, rowPitch * i, list.getWidth (), rowHeight);
    cancelButton.setBounds (w - 252, h - 54, 102, 34);
    confirmButton.setBounds (w - 136, h - 54, 116, 34);
}

void UpdateChooserPanel::paint (juce::Graphics& g)
{
    using namespace palette;
    const int w = getWidth ();
    const int h = getHeight ();
    const auto& texts = textsFor (requiredCount);

    g.fillAll (panel);

    g.setColour (text);
    g.setFont (panelSans (24.0f, 2));
    g.drawText (texts.heading, 22, 18, w - 100, 32, juce::Justification::centredLeft, true);

    g.setColour (muted);
    g.setFont (panelSans (14.0f, 0));
    g.drawText (texts.subtitle, 22, 54, w - 44, 24, juce::Justification::centredLeft, true);

    // The separator is drawn only when the panel is wider than 44 pixels, so its width stays
    // positive.
    if (w - 22 > 22)
    {
        g.setColour (outline);
        // The line sits 14 pixels above the buttons at h - 54.
        g.fillRect (22, h - 68, w - 44, 1);
    }
}

//==============================================================================
UpdateDialogWindow::UpdateDialogWindow (const juce::String& title, bool escapeCloses, bool isRequired)
    : juce::DialogWindow (title, palette::panel, escapeCloses, true, 1.0f)
    , required (isRequired)
{
}

UpdateDialogWindow::~UpdateDialogWindow () = default;

void UpdateDialogWindow::closeButtonPressed ()
{
    // While an update is required, the title-bar close does nothing.
    if (!required)
        exitModalState (0);
}

UpdateDialogWindow* launchUpdateChooser (
    juce::Component* owner, std::vector<UpdateChoice> choices, std::function<void (const juce::StringArray&)> onConfirm)
{
    auto* panel = new UpdateChooserPanel (std::move (choices), std::move (onConfirm));
    const auto required = panel->getRequiredCount () > 0;
    const auto width = panel->getWidth ();
    const auto height = panel->getHeight ();

    // Escape closes the window only when nothing is required.
    auto* window = new UpdateDialogWindow (textsFor (panel->getRequiredCount ()).windowTitle, !required, required);
    window->setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    window->setUsingNativeTitleBar (true);
    window->setResizable (true, true);
    // The window takes ownership of the panel and deletes it with itself.
    window->setContentOwned (panel, true);
    window->setContentComponentSize (width, height);
    window->centreAroundComponent (owner, window->getWidth (), window->getHeight ());
    window->setVisible (true);
    // Keyboard focus is taken, there is no callback, and the window deletes itself when the modal
    // state ends. The returned pointer is valid only until then.
    window->enterModalState (true, nullptr, true);
    return window;
}
} // namespace t0rv4
