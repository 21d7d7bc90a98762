#pragma once

#include "install/MainComponentInstallRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace t0rv4
{
/** One product of the update chooser: its tick box, name, versions and badge. */
class UpdateChoiceRow : public juce::Component
{
public:
    explicit UpdateChoiceRow (UpdateChoice choice);
    ~UpdateChoiceRow () override;

    void paint (juce::Graphics&) override;
    void resized () override;

    const UpdateChoice choice;
    juce::ToggleButton toggle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChoiceRow)
};

/**
    The update chooser's content: the list of products with a newer version, CANCEL
    and QUEUE UPDATES. With a required update CANCEL is hidden and the confirm button
    reads UPDATE REQUIRED.
*/
class UpdateChooserPanel : public juce::Component
{
public:
    /** onConfirm receives the ticked product ids in list order. */
    UpdateChooserPanel (std::vector<UpdateChoice> choices, std::function<void (const juce::StringArray&)> onConfirm);
    ~UpdateChooserPanel () override;

    void paint (juce::Graphics&) override;
    void resized () override;

    /** Ends the modal state of the dialog window that holds the panel. */
    void closeDialog ();

    std::function<void (const juce::StringArray&)> onConfirm;

    int getRequiredCount () const noexcept { return requiredCount; }
    const juce::OwnedArray<UpdateChoiceRow>& getRows () const noexcept { return rows; }
    juce::Viewport& getViewport () noexcept { return viewport; }
    juce::TextButton& getCancelButton () noexcept { return cancelButton; }
    juce::TextButton& getConfirmButton () noexcept { return confirmButton; }

private:
    juce::Viewport viewport;
    juce::Component list;
    juce::OwnedArray<UpdateChoiceRow> rows;
    juce::TextButton cancelButton { "CANCEL" };
    juce::TextButton confirmButton { "QUEUE UPDATES" };
    int requiredCount = 0;

    void confirm ();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChooserPanel)
};

/** The chooser's window. While an update is required its close button does nothing. */
class UpdateDialogWindow : public juce::DialogWindow
{
public:
    UpdateDialogWindow (const juce::String& title, bool escapeCloses, bool required);
    ~UpdateDialogWindow () override;

    void closeButtonPressed () override;

    const bool required;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialogWindow)
};

/** Opens the chooser over owner, modal, and returns at once; the window deletes itself
    when dismissed. */
UpdateDialogWindow* launchUpdateChooser (juce::Component* owner, std::vector<UpdateChoice> choices,
    std::function<void (const juce::StringArray&)> onConfirm);
} // namespace t0rv4
