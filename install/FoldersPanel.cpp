/*
 * Shows one row per install folder kind the defaults have, plus the release-notes switch and DONE,
 * and writes every change straight into the settings file. A row's CHANGE opens an asynchronous
 * folder chooser whose answer reaches folderChosen, and DEFAULT removes the kind's setting so that
 * effectiveFolder falls back to the default. Both then save the settings, call onChanged and
 * repaint. paint reads effectiveFolder again for every row, so the paths shown come from the
 * settings and not from a copy kept in the panel. With a null settings pointer every write does
 * nothing and the defaults are shown.
 */
#include "install/FoldersPanel.h"

#include "install/FileOperations.h"
#include "install/MainComponentInstallRules.h"
#include "install/PanelFaces.h"
#include "ui/MainRules.h"

namespace t0rv4
{
namespace
{
const juce::String heading { "WHERE THE PLUGINS GO" };
const juce::String explanation { "The folders every DAW looks into. For Program Files, Windows asks once for the "
                                 "rights. APPS: the PLOV AUDIO programs." };
const juce::Colour chosenFolderColour { 0xfff0bd52 };
const juce::Colour defaultFolderColour { 0xffc69cff };

// Shortens a path against the home folder for display; text that is not an absolute path
// (fileFromPath gives an empty File) is shown unchanged.
juce::String shortPath (const juce::String& path, const juce::String& home)
{
    const auto file = fileFromPath (path);
    return file == juce::File () ? path : displayPath (file, fileFromPath (home));
}
} // namespace

FoldersPanel::FoldersPanel (juce::PropertiesFile* settingsFile, const InstallPaths& defaultFolders,
    const juce::String& homeFolder, std::function<void ()> changed)
    : settings (settingsFile)
    , defaults (defaultFolders)
    , home (homeFolder)
    , onChanged (std::move (changed))
{
    // Rows exist only for kinds whose default folder is not empty, plus APPS when there is an
    // applications folder; each lambda captures its own kind, so a row's buttons act on that row
    // alone.
    for (auto kind : defaults.kindsWithFolderAndApps ())
    {
        auto* row = rows.add (new Row { kind });
        for (auto* button : { &row->changeButton, &row->defaultButton })
        {
            setKind (*button, "ghost");
            addAndMakeVisible (button);
        }
        row->changeButton.onClick = [this, kind] { chooseFolder (kind); };
        row->defaultButton.onClick = [this, kind] { useDefault (kind); };
    }

    addAndMakeVisible (notesToggle);
    notesToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Notes after updates are on unless the setting says otherwise: missing settings and a missing
    // key both count as on.
    notesToggle.setToggleState (
        settings == nullptr || settings->getBoolValue ("notesAfterUpdate", true), juce::dontSendNotification);
    notesToggle.onClick = [this]
    {
        if (settings != nullptr)
            settings->setValue ("notesAfterUpdate", notesToggle.getToggleState ());
        saveSettings ();
    };

    addAndMakeVisible (doneButton);
    setKind (doneButton, "solid");
    doneButton.onClick = [this]
    {
        // DONE closes the panel only when it sits in a DialogWindow, ending its modal state with
        // result 0; anywhere else the click does nothing.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow> ())
            window->exitModalState (0);
    };

    // The size depends on the number of rows, which is fixed once the loop above has built them.
    const auto size = foldersPanelSize (rows.size ());
    setSize (size.getWidth (), size.getHeight ());
}

FoldersPanel::~FoldersPanel () = default;

juce::String FoldersPanel::effectiveFolder (FolderKind kind) const
{
    const auto chosen = settings != nullptr ? settings->getValue (folderSettingKey (kind)) : juce::String ();
    return chosen.isNotEmpty () ? chosen : defaults.folderFor (kind);
}

void FoldersPanel::chooseFolder (FolderKind kind)
{
    const auto start = effectiveFolder (kind);
    // The chooser is held as a member so the asynchronous dialog outlives this call; a new CHANGE
    // replaces the previous chooser.
    chooser
        = std::make_unique<juce::FileChooser> ("Folder for " + labelForKind (kind) + " plugins", fileFromPath (start));
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [self = juce::Component::SafePointer<FoldersPanel> (this), kind] (const juce::FileChooser& finished)
        {
            if (self != nullptr)
                self->folderChosen (kind, finished.getResult ());
        });
}

void FoldersPanel::folderChosen (FolderKind kind, const juce::File& folder)
{
    // A cancelled dialog answers with an empty File, which leaves the setting untouched.
    if (folder == juce::File ())
        return;
    if (settings != nullptr)
        settings->setValue (folderSettingKey (kind), folder.getFullPathName ());
    saveSettings ();
    if (onChanged)
        onChanged ();
    repaint ();
}

void FoldersPanel::useDefault (FolderKind kind)
{
    // With the key gone, effectiveFolder returns defaults.folderFor for this kind.
    if (settings != nullptr)
        settings->removeValue (folderSettingKey (kind));
    saveSettings ();
    if (onChanged)
        onChanged ();
    repaint ();
}

void FoldersPanel::saveSettings ()
{
    if (settings != nullptr)
        settings->saveIfNeeded ();
}

void FoldersPanel::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    for (int i = 0; i < rows.size (); ++i)
    {
        // Rows start 96 pixels down and lie 64 apart, so the third row (i = 2) sits at y = 224;
        // paint takes each row's y from its CHANGE button.
        rows[i]->changeButton.setBounds (w - 220, 96 + 64 * i, 96, 30);
        rows[i]->defaultButton.setBounds (w - 116, 96 + 64 * i, 96, 30);
    }
    doneButton.setBounds (w - 130, h - 52, 110, 34);
    // The toggle fills the bottom line from the left margin up to 20 pixels before DONE.
    notesToggle.setBounds (20, h - 52, doneButton.getX () - 40, 34);
}

void FoldersPanel::paint (juce::Graphics& g)
{
    using namespace palette;
    const int w = getWidth ();

    g.fillAll (panel);

    g.setColour (gold);
    g.setFont (panelMono (16.0f, 2).withExtraKerningFactor (0.1f));
    g.drawText (heading, 20, 16, w - 40, 24, juce::Justification::centredLeft, true);

    g.setColour (muted);
    g.setFont (panelSans (14.0f, 0));
    g.drawFittedText (explanation, 20, 42, w - 40, 40, juce::Justification::topLeft, 2, 1.0f);

    for (auto* row : rows)
    {
        const auto y = row->changeButton.getY ();

        g.setColour (text);
        g.setFont (panelMono (14.0f, 2));
        g.drawText (labelForKind (row->kind), 20, y, 60, 30, juce::Justification::centredLeft, true);

        const auto shown = effectiveFolder (row->kind);
        // A chosen folder whose text matches the default, ignoring case, is drawn in the default
        // colour.
        const bool chosen = !shown.equalsIgnoreCase (defaults.folderFor (row->kind));
        g.setColour (chosen ? chosenFolderColour : defaultFolderColour);
        g.setFont (panelMono (12.5f, 0));
        g.drawFittedText (shortPath (shown, home), 84, y, row->changeButton.getX () - 96, 30,
            juce::Justification::centredLeft, 2, 0.8f);
    }
}
} // namespace t0rv4
