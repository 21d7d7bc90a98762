#pragma once

#include "install/InstallPaths.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace t0rv4
{
/**
    The content of the FOLDERS dialog: one row per folder kind with CHANGE and
    DEFAULT, the switch for the release notes after updates, and DONE.

    Every change is written to the settings and saved at once; CHANGE and DEFAULT
    then run onChanged, which hands the new folder set to the installer.
*/
class FoldersPanel : public juce::Component
{
public:
    /** defaults are the default folders for the home folder; home shortens the paths shown. */
    FoldersPanel (juce::PropertiesFile* settings, const InstallPaths& defaults, const juce::String& home,
        std::function<void ()> onChanged);
    ~FoldersPanel () override;

    void paint (juce::Graphics&) override;
    void resized () override;

    /** The kind's chosen folder ("folder." + label) when there is one, else its default. */
    juce::String effectiveFolder (FolderKind) const;

    struct Row
    {
        FolderKind kind;
        juce::TextButton changeButton { "CHANGE" };
        juce::TextButton defaultButton { "DEFAULT" };
    };

    const juce::OwnedArray<Row>& getRows () const noexcept { return rows; }
    juce::TextButton& getDoneButton () noexcept { return doneButton; }
    juce::ToggleButton& getNotesToggle () noexcept { return notesToggle; }

    /** Stores a folder chosen with CHANGE, as the chooser's answer does. */
    void folderChosen (FolderKind, const juce::File& folder);

private:
    juce::PropertiesFile* settings = nullptr;
    InstallPaths defaults;
    juce::String home;
    std::function<void ()> onChanged;
    juce::OwnedArray<Row> rows;
    juce::TextButton doneButton { "DONE" };
    juce::ToggleButton notesToggle { "Show the release notes after every update" };
    std::unique_ptr<juce::FileChooser> chooser;

    void chooseFolder (FolderKind);
    void useDefault (FolderKind);
    void saveSettings ();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FoldersPanel)
};
} // namespace t0rv4
