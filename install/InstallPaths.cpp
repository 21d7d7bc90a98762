/*
 * Computes where each kind of item is installed: defaults derived from the user's system folders
 * or from a home folder other than the profile, replaced by absolute paths from the settings, and
 * then moved one level down into the maker sub-folder for VST3 and CLAP. Whenever a folder is
 * moved down that way, the folder it replaced is recorded both as a scan folder, so detection
 * still finds items there, and as a legacy folder, so relocationTarget sends those items to the
 * new place. foldersToScan, relocationTarget and needsElevation only read an InstallPaths built by
 * these functions.
 */
#include "install/InstallPaths.h"

#include "install/FileOperations.h"
#include "platform/Platform.h"

namespace t0rv4
{
const juce::String makerSubFolder ("Tessaly Music Group");

namespace
{
const FolderKind allKinds[] { FolderKind::VST3, FolderKind::AU, FolderKind::LV2, FolderKind::CLAP, FolderKind::STUDIO,
    FolderKind::APPS };

// The full path of relative below base, e.g. "VST3" below the Common Files folder.
juce::String below (const juce::File& base, const juce::String& relative)
{
    return base.getChildFile (relative).getFullPathName ();
}

// Compares as files through samePath, so two spellings of one folder that differ only in case
// (where the system ignores case) are listed once.
void addIfMissing (juce::StringArray& list, const juce::String& folder)
{
    for (auto& entry : list)
        if (samePath (fileFromPath (entry), fileFromPath (folder)))
            return;
    list.add (folder);
}

void giveSubFolder (juce::String& folder, InstallPaths& paths)
{
    if (folder.isEmpty ())
        return;
    const auto current = fileFromPath (folder);
    if (current == juce::File () || current.getFileName () == makerSubFolder)
        return;

    addIfMissing (paths.legacyFolders, folder);
    addIfMissing (paths.scanFolders, folder);
    folder = current.getChildFile (makerSubFolder).getFullPathName ();
}

// A pointer into paths for a kind, so installFolders can overwrite the matching field; null only
// for a value outside the enum.
juce::String* fieldFor (InstallPaths& paths, FolderKind kind)
{
    switch (kind)
    {
    case FolderKind::VST3:
        return &paths.vst3;
    case FolderKind::AU:
        return &paths.au;
    case FolderKind::LV2:
        return &paths.lv2;
    case FolderKind::CLAP:
        return &paths.clap;
    case FolderKind::STUDIO:
        return &paths.studio;
    case FolderKind::APPS:
        return &paths.apps;
    }
    return nullptr;
}
} // namespace

juce::String labelForKind (FolderKind kind)
{
    switch (kind)
    {
    case FolderKind::VST3:
        return "VST3";
    case FolderKind::AU:
        return "AU";
    case FolderKind::LV2:
        return "LV2";
    case FolderKind::CLAP:
        return "CLAP";
    case FolderKind::STUDIO:
        return "STUDIO";
    case FolderKind::APPS:
        return "APPS";
    }
    return {};
}

juce::String extensionForKind (FolderKind kind)
{
    switch (kind)
    {
    case FolderKind::VST3:
        return ".vst3";
    case FolderKind::AU:
        return ".component";
    case FolderKind::LV2:
        return ".lv2";
    case FolderKind::CLAP:
        return ".clap";
    case FolderKind::STUDIO:
        return ".plugin";
    case FolderKind::APPS:
        // Applications have no extension of their own, so APPS falls through to the empty result.
        break;
    }
    return {};
}

juce::String folderSettingKey (FolderKind kind)
{
    return "folder." + labelForKind (kind);
}

juce::String InstallPaths::folderFor (FolderKind kind) const
{
    switch (kind)
    {
    case FolderKind::VST3:
        return vst3;
    case FolderKind::AU:
        return au;
    case FolderKind::LV2:
        return lv2;
    case FolderKind::CLAP:
        return clap;
    case FolderKind::STUDIO:
        return studio;
    case FolderKind::APPS:
        return apps;
    }
    return {};
}

juce::Array<FolderKind> InstallPaths::kindsWithFolder () const
{
    juce::Array<FolderKind> kinds;
    // APPS is not among these kinds; kindsWithFolderAndApps adds it.
    for (auto kind : { FolderKind::VST3, FolderKind::AU, FolderKind::LV2, FolderKind::CLAP, FolderKind::STUDIO })
        if (folderFor (kind).isNotEmpty ())
            kinds.add (kind);
    return kinds;
}

juce::Array<FolderKind> InstallPaths::kindsWithFolderAndApps () const
{
    auto kinds = kindsWithFolder ();
    if (apps.isNotEmpty ())
        kinds.add (FolderKind::APPS);
    return kinds;
}

// The four folders are given in the member order of SystemFolders: profile, programFiles,
// documents, localAppData.
SystemFolders SystemFolders::current ()
{
    return { platform::specialFolder (platform::Folder::userProfile),
        platform::specialFolder (platform::Folder::programFiles), platform::specialFolder (platform::Folder::documents),
        platform::specialFolder (platform::Folder::localAppData) };
}

InstallPaths defaultInstallPaths (const juce::File& homeFolder)
{
    return defaultInstallPaths (homeFolder, SystemFolders::current ());
}

InstallPaths defaultInstallPaths (const juce::File& homeFolder, const SystemFolders& system)
{
    // The home folder replaces the system folders only when it is set and differs from the
    // profile; e.g. a home of D:\Home yields a VST3 default of D:\Home\Program Files\Common
    // Files\VST3 with the maker sub-folder below it.
    const bool homeStandsIn = homeFolder != juce::File () && !samePath (homeFolder, system.profile);
    const auto localBase = homeStandsIn ? homeFolder.getChildFile ("AppData/Local") : system.localAppData;
    const auto commonBase = homeStandsIn ? homeFolder.getChildFile ("Program Files/Common Files")
                                         : system.programFiles.getChildFile ("Common Files");
    const auto documentsBase = homeStandsIn ? homeFolder.getChildFile ("Documents") : system.documents;

    InstallPaths paths;
    paths.vst3 = below (commonBase, "VST3");
    paths.clap = below (commonBase, "CLAP");
    // The per-user VST3 and CLAP folders are scanned and also count as legacy, so items found
    // there are moved into their kind's own folder.
    paths.scanFolders = { below (localBase, "Programs/Common/VST3"), below (localBase, "Programs/Common/CLAP") };
    paths.legacyFolders = paths.scanFolders;
    paths.apps = below (localBase, "Programs/" + makerSubFolder);
    paths.studio = below (documentsBase, "Tessaly Studio/Plugins");
    // The defaults already carry the maker sub-folder once this returns.
    appendVendorFolder (paths);
    return paths;
}

void appendVendorFolder (InstallPaths& paths)
{
    giveSubFolder (paths.vst3, paths);
    giveSubFolder (paths.clap, paths);
}

InstallPaths installFolders (const juce::File& homeFolder, const SettingReader& setting)
{
    return installFolders (homeFolder, setting, SystemFolders::current ());
}

InstallPaths installFolders (const juce::File& homeFolder, const SettingReader& setting, const SystemFolders& system)
{
    auto paths = defaultInstallPaths (homeFolder, system);

    // A relative setting would name a folder below whatever the working folder is.
    for (auto kind : allKinds)
    {
        // A setting replaces only a field that already has a default, so AU and LV2, which
        // defaultInstallPaths leaves empty, stay empty whatever the settings hold.
        const auto chosen = fileFromPath (setting (folderSettingKey (kind)));
        auto* field = fieldFor (paths, kind);
        if (chosen != juce::File () && field != nullptr && field->isNotEmpty ())
            *field = chosen.getFullPathName ();
    }

    // extraVst3 only needs to be absolute here; whether it exists is checked when foldersToScan
    // uses it.
    if (const auto extra = fileFromPath (setting ("extraVst3")); extra != juce::File ())
        paths.extraVst3 = extra.getFullPathName ();

    // Runs again because a chosen VST3 or CLAP folder may lack the maker sub-folder; the chosen
    // folder itself then goes into the scan and legacy lists.
    appendVendorFolder (paths);
    return paths;
}

InstallPaths installFolders (const juce::File& homeFolder, const juce::PropertySet& settings)
{
    // The PropertySet is captured by reference and read only during this call.
    return installFolders (homeFolder, [&settings] (const juce::String& key) { return settings.getValue (key); });
}

juce::StringArray foldersToScan (const InstallPaths& paths, FolderKind kind)
{
    juce::StringArray folders;
    // The extra VST3 folder comes first, and only while it exists as a folder.
    if (kind == FolderKind::VST3 && paths.extraVst3.isNotEmpty () && fileFromPath (paths.extraVst3).isDirectory ())
        addIfMissing (folders, paths.extraVst3);

    if (const auto own = paths.folderFor (kind); own.isNotEmpty ())
        addIfMissing (folders, own);

    // A scan folder counts for a kind when it is named after the kind's extension
    // (".vst3" in a home folder counts for VST3 too).
    const auto extension = extensionForKind (kind).substring (1);
    // The extension without its dot, e.g. "vst3" for VST3; it is empty for APPS, which therefore
    // scans only its own folder.
    if (extension.isNotEmpty ())
        for (auto& folder : paths.scanFolders)
            if (fileFromPath (folder).getFileName ().trimCharactersAtStart (".").equalsIgnoreCase (extension))
                addIfMissing (folders, folder);
    return folders;
}

juce::String relocationTarget (const InstallPaths& paths, const juce::String& itemPath)
{
    const auto item = fileFromPath (itemPath);
    // Only an item whose parent is exactly one of the legacy folders moves; items deeper inside
    // them do not.
    if (item == juce::File ())
        return {};
    const auto parent = item.getParentDirectory ();

    bool inLegacyFolder = false;
    for (auto& legacy : paths.legacyFolders)
        inLegacyFolder = inLegacyFolder || samePath (fileFromPath (legacy), parent);
    if (!inLegacyFolder)
        return {};

    // The first kind in kindsWithFolder order whose extension ends the item's name decides, and an
    // item already in that kind's folder stays. Example: Foo.vst3 in a legacy VST3 folder goes to
    // the VST3 folder with its maker sub-folder.
    for (auto kind : paths.kindsWithFolder ())
    {
        const auto extension = extensionForKind (kind);
        const auto folder = paths.folderFor (kind);
        if (extension.isNotEmpty () && item.getFileName ().endsWithIgnoreCase (extension)
            && !samePath (fileFromPath (folder), parent))
            return folder;
    }
    return {};
}

bool needsElevation (const juce::StringArray& paths)
{
    for (auto& path : paths)
    {
        const auto item = fileFromPath (path);
        // Paths that are relative or do not exist never call for elevation; what counts is whether
        // the existing item's parent can be written.
        if (item != juce::File () && item.exists () && !canWriteTo (item.getParentDirectory ()))
            return true;
    }
    return false;
}
} // namespace t0rv4
