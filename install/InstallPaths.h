#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The kinds of installable items, the folder each kind installs into, and the
// extra folders that detection searches and relocation empties.
namespace t0rv4
{
enum class FolderKind
{
    VST3 = 0,
    AU = 1,
    LV2 = 2,
    CLAP = 3,
    STUDIO = 4,
    APPS = 5
};

/** "VST3", "AU", "LV2", "CLAP", "STUDIO", "APPS"; empty for any other value. */
juce::String labelForKind (FolderKind);

/** ".vst3", ".component", ".lv2", ".clap", ".plugin"; empty for APPS and other values. */
juce::String extensionForKind (FolderKind);

/** The settings key of a kind's chosen folder: "folder." followed by its label. */
juce::String folderSettingKey (FolderKind);

/** The folder name below the shared plug-in folders that holds the maker's items. */
extern const juce::String makerSubFolder;

/** The install folders. Full paths in strings; an empty string means no folder. */
struct InstallPaths
{
    juce::String vst3;
    juce::String au; // always empty in this program
    juce::String lv2; // always empty in this program
    juce::String clap;
    juce::String studio;
    juce::String apps; // parent of the installed applications
    juce::String extraVst3; // searched by detection only, never installed into
    juce::StringArray scanFolders;
    juce::StringArray legacyFolders; // items here move into their kind's folder

    /** The folder of a kind; empty for a value outside the kinds. */
    juce::String folderFor (FolderKind) const;

    /** VST3, AU, LV2, CLAP, STUDIO, each only when its folder is not empty. */
    juce::Array<FolderKind> kindsWithFolder () const;

    /** kindsWithFolder followed by APPS when there is an applications folder. */
    juce::Array<FolderKind> kindsWithFolderAndApps () const;
};

/** The system folders the defaults are derived from. */
struct SystemFolders
{
    juce::File profile;
    juce::File programFiles;
    juce::File documents;
    juce::File localAppData;

    static SystemFolders current ();
};

/** The default folders for a home folder. A home folder other than the user's
    profile folder stands in for the system's folders. */
InstallPaths defaultInstallPaths (const juce::File& homeFolder);
InstallPaths defaultInstallPaths (const juce::File& homeFolder, const SystemFolders&);

/** Gives a VST3 or CLAP folder the maker sub-folder; the folder it had goes into
    the legacy and scan lists. */
void appendVendorFolder (InstallPaths&);

/** Reads a string setting; empty when it is missing. */
using SettingReader = std::function<juce::String (const juce::String& key)>;

/** The effective folders: the defaults for the home folder, the chosen folders of
    the settings ("folder.<LABEL>", "extraVst3") and the maker sub-folder rule. */
InstallPaths installFolders (const juce::File& homeFolder, const SettingReader&);
InstallPaths installFolders (const juce::File& homeFolder, const SettingReader&, const SystemFolders&);
InstallPaths installFolders (const juce::File& homeFolder, const juce::PropertySet& settings);

/** The folders that detection and removal search for items of a kind. */
juce::StringArray foldersToScan (const InstallPaths&, FolderKind);

/** The folder an installed item must move to, or empty: only items in a legacy
    folder whose kind's folder is another one move. */
juce::String relocationTarget (const InstallPaths&, const juce::String& itemPath);

/** Whether some existing path lies in a folder the program cannot write. */
bool needsElevation (const juce::StringArray& paths);
} // namespace t0rv4
