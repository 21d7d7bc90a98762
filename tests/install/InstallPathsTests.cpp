/*
 * Checks the install-folder rules against a fake system laid out below a temporary folder. The
 * tests cover the label, extension and setting key of each folder kind, and the default folders
 * for the profile itself or for another home. They also cover how chosen settings change those
 * defaults and the scan lists, which folders are searched for each kind, where recorded items in
 * old locations are moved, and when elevation is needed. FakeSystem supplies the SystemFolders and
 * the expected default scan lists, and readerFor turns a plain map into the SettingReader that
 * installFolders takes. The relocation test saves a registry, relocates, and reloads it through
 * one Installer.
 */
#include "install/FileOperations.h"
#include "install/InstallPaths.h"
#include "install/Installer.h"
#include "platform/JsonFile.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;

namespace
{
// A made-up system below a temporary folder.
struct FakeSystem
{
    // Each FakeSystem owns its own temporary folder, so every test gets fresh paths. The four
    // system folders are given in the order profile, program files, documents, local app data,
    // which matches the fields the tests read.
    test::TempFolder temp;
    SystemFolders system { temp.child ("Users/Ann"), temp.child ("PF"), temp.child ("Users/Ann/Documents"),
        temp.child ("Users/Ann/AppData/Local") };

    // Returns the full path string so expectations can compare directly with the string fields of
    // InstallPaths.
    juce::String path (const juce::String& relative) const { return temp.child (relative).getFullPathName (); }

    // Lists the expected default scan folders in order: the per-user VST3 and CLAP folders under
    // local app data, then the system-wide ones under program files. Both scanFolders and
    // legacyFolders start as exactly this list.
    juce::StringArray defaultLists () const
    {
        return { path ("Users/Ann/AppData/Local/Programs/Common/VST3"),
            path ("Users/Ann/AppData/Local/Programs/Common/CLAP"), path ("PF/Common Files/VST3"),
            path ("PF/Common Files/CLAP") };
    }
};

using Settings = std::map<juce::String, juce::String>;

// Copies the map into the lambda, so the reader stays valid after the caller's map is gone. A key
// that is absent reads as an empty string, which the code under test treats as "not set".
SettingReader readerFor (const Settings& settings)
{
    return [settings] (const juce::String& key)
    {
        const auto found = settings.find (key);
        return found != settings.end () ? found->second : juce::String ();
    };
}
} // namespace

// An out-of-range kind cast from an integer must yield empty strings rather than a label, and
// folderFor must return an empty path for it. APPS has a label but no bundle extension.
TEST (FolderKinds, LabelsAndExtensions)
{
    const struct
    {
        FolderKind kind;
        const char* label;
        const char* extension;
    } cases[] = {
        { FolderKind::VST3, "VST3", ".vst3" },
        { FolderKind::AU, "AU", ".component" },
        { FolderKind::LV2, "LV2", ".lv2" },
        { FolderKind::CLAP, "CLAP", ".clap" },
        { FolderKind::STUDIO, "STUDIO", ".plugin" },
        { FolderKind::APPS, "APPS", "" },
        { (FolderKind)9, "", "" },
    };
    for (auto& c : cases)
    {
        EXPECT_EQ (labelForKind (c.kind), c.label);
        EXPECT_EQ (extensionForKind (c.kind), c.extension);
    }
    // Setting keys are "folder." followed by the label, the same form the settings maps below use.
    EXPECT_EQ (folderSettingKey (FolderKind::CLAP), "folder.CLAP");
    EXPECT_EQ (InstallPaths ().folderFor ((FolderKind)9), "");
}

TEST (DefaultFolders, SystemFoldersOrTheHomeFolder)
{
    FakeSystem fake;
    // Passing the profile itself selects the real system folders. VST3 and CLAP go under program
    // files' Common Files plus the maker sub-folder, apps go under local app data's Programs, and
    // the studio folder goes under Documents. AU, LV2 and the extra VST3 folder stay empty.
    const auto systemSet = defaultInstallPaths (fake.system.profile, fake.system);
    EXPECT_EQ (systemSet.vst3, fake.path ("PF/Common Files/VST3/Tessaly Music Group"));
    EXPECT_EQ (systemSet.clap, fake.path ("PF/Common Files/CLAP/Tessaly Music Group"));
    EXPECT_EQ (systemSet.apps, fake.path ("Users/Ann/AppData/Local/Programs/Tessaly Music Group"));
    EXPECT_EQ (systemSet.studio, fake.path ("Users/Ann/Documents/Tessaly Studio/Plugins"));
    EXPECT_EQ (systemSet.au, "");
    EXPECT_EQ (systemSet.lv2, "");
    EXPECT_EQ (systemSet.extraVst3, "");
    EXPECT_EQ (systemSet.scanFolders, fake.defaultLists ());
    EXPECT_EQ (systemSet.legacyFolders, fake.defaultLists ());
    // Only the plug-in kinds that have a folder on this system appear, in the order VST3, CLAP,
    // STUDIO. APPS is appended only by the second call.
    EXPECT_EQ (systemSet.kindsWithFolder (),
        (juce::Array<FolderKind> { FolderKind::VST3, FolderKind::CLAP, FolderKind::STUDIO }));
    EXPECT_EQ (systemSet.kindsWithFolderAndApps (),
        (juce::Array<FolderKind> { FolderKind::VST3, FolderKind::CLAP, FolderKind::STUDIO, FolderKind::APPS }));

    // No home folder at all means the system's folders too.
    EXPECT_EQ (defaultInstallPaths ({}, fake.system).vst3, systemSet.vst3);

    // Another home folder stands in for the system's folders.
    const auto home = fake.temp.child ("elsewhere");
    // For a different home, the same layout is rebuilt inside it with literal "Program Files" and
    // "AppData/Local" names. For example, VST3 becomes home/Program Files/Common Files/VST3/<maker
    // sub-folder>.
    const auto homeSet = defaultInstallPaths (home, fake.system);
    EXPECT_EQ (homeSet.vst3, fake.path ("elsewhere/Program Files/Common Files/VST3/Tessaly Music Group"));
    EXPECT_EQ (homeSet.apps, fake.path ("elsewhere/AppData/Local/Programs/Tessaly Music Group"));
    EXPECT_EQ (homeSet.studio, fake.path ("elsewhere/Documents/Tessaly Studio/Plugins"));
    EXPECT_EQ (homeSet.scanFolders[0], fake.path ("elsewhere/AppData/Local/Programs/Common/VST3"));

    // The profile folder written in other letters is the same folder only where
    // the system ignores case in file names.
    const auto otherCase = fake.temp.child ("users/ANN");
    // The result is compared as a boolean so the test holds on both case-sensitive and
    // case-insensitive file systems.
    EXPECT_EQ (
        defaultInstallPaths (otherCase, fake.system).vst3 == systemSet.vst3, !juce::File::areFileNamesCaseSensitive ());
}

TEST (EffectiveFolders, SettingsAndTheMakerSubFolder)
{
    FakeSystem fake;
    const auto defaults = defaultInstallPaths (fake.system.profile, fake.system);
    const auto audio = fake.path ("D/Audio/VST3");
    const auto plugins = fake.path ("D/Plugins");

    // A Case holds one settings map, the four folders expected from it, and the folders expected
    // to be appended to the default scan and legacy lists.
    struct Case
    {
        const char* name;
        Settings settings;
        juce::String vst3, clap, studio, apps;
        juce::StringArray addedToLists;
    };
    // Worked examples. D/Audio/VST3 gains the maker sub-folder and is also appended to both lists.
    // A folder already ending in the sub-folder is used as it is and appended nowhere. A
    // differently lettered sub-folder name does not count as the sub-folder, so it gets the
    // sub-folder added. AU, LV2, empty and relative values fall back to defaults. Studio and apps
    // take the chosen folder without any sub-folder.
    const Case cases[] = {
        { "nothing set", {}, defaults.vst3, defaults.clap, defaults.studio, defaults.apps, {} },
        { "chosen VST3 folder", { { "folder.VST3", audio } },
            audio + juce::File::getSeparatorString () + "Tessaly Music Group", defaults.clap, defaults.studio,
            defaults.apps, { audio } },
        { "chosen folder ending in the sub-folder", { { "folder.VST3", fake.path ("D/x/Tessaly Music Group") } },
            fake.path ("D/x/Tessaly Music Group"), defaults.clap, defaults.studio, defaults.apps, {} },
        { "sub-folder in other letters", { { "folder.CLAP", fake.path ("D/tessaly music group") } }, defaults.vst3,
            fake.path ("D/tessaly music group/Tessaly Music Group"), defaults.studio, defaults.apps,
            { fake.path ("D/tessaly music group") } },
        { "AU and LV2 cannot be chosen, an empty CLAP keeps its default",
            { { "folder.AU", plugins }, { "folder.LV2", plugins }, { "folder.CLAP", "" } }, defaults.vst3,
            defaults.clap, defaults.studio, defaults.apps, {} },
        { "studio and applications take the folder as it is",
            { { "folder.STUDIO", fake.path ("S") }, { "folder.APPS", fake.path ("A") } }, defaults.vst3, defaults.clap,
            fake.path ("S"), fake.path ("A"), {} },
        { "a relative folder is ignored", { { "folder.VST3", "Plugins/VST3" } }, defaults.vst3, defaults.clap,
            defaults.studio, defaults.apps, {} },
    };
    for (auto& c : cases)
    {
        // installFolders starts from the defaults for the profile and overrides them with whatever
        // the reader returns.
        const auto paths = installFolders (fake.system.profile, readerFor (c.settings), fake.system);
        EXPECT_EQ (paths.vst3, c.vst3) << c.name;
        EXPECT_EQ (paths.clap, c.clap) << c.name;
        EXPECT_EQ (paths.studio, c.studio) << c.name;
        EXPECT_EQ (paths.apps, c.apps) << c.name;
        EXPECT_EQ (paths.au, "") << c.name;
        EXPECT_EQ (paths.lv2, "") << c.name;
        // The expected lists are the defaults followed by the case's additions, in that order.
        auto lists = fake.defaultLists ();
        lists.addArray (c.addedToLists);
        EXPECT_EQ (paths.scanFolders, lists) << c.name;
        EXPECT_EQ (paths.legacyFolders, lists) << c.name;
    }

    // The settings file works the same way.
    juce::PropertySet properties;
    // A juce PropertySet works as the settings source just like a reader function.
    properties.setValue ("folder.VST3", plugins);
    EXPECT_EQ (installFolders (fake.system.profile, properties).vst3,
        plugins + juce::File::getSeparatorString () + "Tessaly Music Group");
}

TEST (EffectiveFolders, FoldersToScanPerKind)
{
    FakeSystem fake;
    const auto audio = fake.path ("D/Audio/VST3");
    const auto plugins = fake.path ("D/Plugins");
    const auto existingExtra = fake.temp.child ("E/VST3");
    // The extra folder is scanned only if it exists on disk, so this one is created while the one
    // under F is not.
    existingExtra.createDirectory ();

    auto scan = [&] (const Settings& settings, FolderKind kind)
    { return foldersToScan (installFolders (fake.system.profile, readerFor (settings), fake.system), kind); };

    const auto defaults = defaultInstallPaths (fake.system.profile, fake.system);
    // Searching for a kind gives the install folder first, then only the default scan folders that
    // belong to that kind, picked out of the mixed four-entry list.
    EXPECT_EQ (scan ({}, FolderKind::VST3),
        (juce::StringArray { defaults.vst3, fake.path ("Users/Ann/AppData/Local/Programs/Common/VST3"),
            fake.path ("PF/Common Files/VST3") }));
    EXPECT_EQ (scan ({}, FolderKind::CLAP),
        (juce::StringArray { defaults.clap, fake.path ("Users/Ann/AppData/Local/Programs/Common/CLAP"),
            fake.path ("PF/Common Files/CLAP") }));
    // Studio and apps search only their own folder. LV2 has no folder here, so its list is empty.
    EXPECT_EQ (scan ({}, FolderKind::STUDIO), juce::StringArray { defaults.studio });
    EXPECT_EQ (scan ({}, FolderKind::APPS), juce::StringArray { defaults.apps });
    EXPECT_EQ (scan ({}, FolderKind::LV2), juce::StringArray ());

    // A chosen folder named VST3 is searched itself too; one with another name only through its sub-folder.
    EXPECT_TRUE (scan ({ { "folder.VST3", audio } }, FolderKind::VST3).contains (audio));
    // D/Plugins does not end in a VST3-named folder, so only its maker sub-folder (the install
    // folder) is searched.
    EXPECT_FALSE (scan ({ { "folder.VST3", plugins } }, FolderKind::VST3).contains (plugins));

    // The extra folder comes first when it exists; a relative one is ignored.
    EXPECT_EQ (scan ({ { "extraVst3", existingExtra.getFullPathName () } }, FolderKind::VST3)[0],
        existingExtra.getFullPathName ());
    // A missing extra folder is still stored in extraVst3 but is left out of the scan list.
    const auto missingExtra
        = installFolders (fake.system.profile, readerFor ({ { "extraVst3", fake.path ("F/VST3") } }), fake.system);
    EXPECT_EQ (missingExtra.extraVst3, fake.path ("F/VST3"));
    EXPECT_FALSE (foldersToScan (missingExtra, FolderKind::VST3).contains (fake.path ("F/VST3")));
    // A relative extra folder with backslashes is dropped entirely, leaving extraVst3 empty.
    EXPECT_EQ (
        installFolders (fake.system.profile, readerFor ({ { "extraVst3", "Plugins\\VST3" } }), fake.system).extraVst3,
        "");

    // A hidden ".vst3" folder counts as a VST3 folder.
    InstallPaths hidden;
    // Scan folders are sorted by folder name. ".vst3" counts as a VST3 folder, while ".clap" is
    // excluded from the VST3 search.
    hidden.scanFolders = { fake.path ("home/.vst3"), fake.path ("home/.clap") };
    EXPECT_EQ (foldersToScan (hidden, FolderKind::VST3), juce::StringArray { fake.path ("home/.vst3") });
}

// An item maps to its kind's install folder only when it lies directly in a default scan folder
// and its extension matches, regardless of letter case (Bar.CLAP). Items already in the install
// folder, non-plug-in files, unrelated folders and relative paths all give an empty target.
TEST (Relocation, TargetsOfRecordedItems)
{
    FakeSystem fake;
    const auto paths = defaultInstallPaths (fake.system.profile, fake.system);
    const struct
    {
        juce::String item;
        juce::String target;
    } cases[] = {
        { fake.path ("Users/Ann/AppData/Local/Programs/Common/VST3/Foo.vst3"), paths.vst3 },
        { fake.path ("PF/Common Files/CLAP/Bar.CLAP"), paths.clap },
        { fake.path ("PF/Common Files/VST3/Tessaly Music Group/Foo.vst3"), "" }, // already in place
        { fake.path ("Users/Ann/AppData/Local/Programs/Common/VST3/readme.txt"), "" },
        { fake.path ("Elsewhere/Foo.vst3"), "" },
        { "relative/Foo.vst3", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (relocationTarget (paths, c.item), c.target) << c.item;
}

TEST (Relocation, MovesRecordedItemsAndRewritesTheirPaths)
{
    FakeSystem fake;
    const auto folders = defaultInstallPaths (fake.system.profile, fake.system);
    const auto data = fake.temp.child ("data");
    // The Installer keeps its registry in the data folder and works with the default folders; it
    // gets nothing else.
    Installer installer (data.getFullPathName (), folders, {}, {});

    // The legacy bundle has content inside, so the move is checked for a whole folder rather than
    // for a single file.
    const auto legacy = fake.temp.child ("Users/Ann/AppData/Local/Programs/Common/VST3/Foo.vst3");
    put (legacy.getChildFile ("Contents/x.txt"), "x");
    // One item is already in its install folder, and one path ("missing") is recorded but never
    // created.
    const auto inPlace = juce::File (folders.clap).getChildFile ("Foo.clap");
    put (inPlace, "c");
    const auto missing = fake.temp.child ("PF/Common Files/VST3/Gone.vst3");

    auto entry = std::make_unique<juce::DynamicObject> ();
    entry->setProperty ("version", "1.0");
    entry->setProperty ("paths",
        juce::Array<juce::var> { legacy.getFullPathName (), inPlace.getFullPathName (), missing.getFullPathName () });
    auto other = std::make_unique<juce::DynamicObject> ();
    other->setProperty ("version", "3.0");
    auto registry = std::make_unique<juce::DynamicObject> ();
    registry->setProperty ("foo", entry.release ());
    registry->setProperty ("other", other.release ());
    // A non-object value in the registry must survive the rewrite unchanged.
    registry->setProperty ("note", 42);
    // The released pointers end up owned by the reference counts of the juce::var values that hold
    // them.
    ASSERT_TRUE (installer.saveInstalled (registry.release ()));

    CatalogProduct foo;
    foo.id = "foo";
    foo.name = "Foo";
    CatalogProduct unknown;
    unknown.id = "nothing";
    // foo has a recorded item in an old location. An id with no record needs nothing, and
    // relocating it reports success as an empty string.
    EXPECT_TRUE (installer.needsRelocation (foo));
    EXPECT_FALSE (installer.needsRelocation (unknown));
    EXPECT_EQ (installer.relocateInstalled (unknown), "");

    // An empty result is success. The bundle now sits in the VST3 install folder with its content,
    // and the old location is gone.
    EXPECT_EQ (installer.relocateInstalled (foo), "");
    const auto moved = juce::File (folders.vst3).getChildFile ("Foo.vst3");
    EXPECT_TRUE (moved.getChildFile ("Contents/x.txt").existsAsFile ());
    EXPECT_FALSE (legacy.exists ());

    const auto after = installer.loadInstalled ();
    // Comparing the JSON text also checks order: only the moved item is rewritten, in its original
    // position, and the in-place and missing paths stay as they were.
    EXPECT_EQ (juce::JSON::toString (after["foo"]["paths"], true),
        juce::JSON::toString (juce::var (juce::Array<juce::var> {
                                  moved.getFullPathName (), inPlace.getFullPathName (), missing.getFullPathName () }),
            true));
    EXPECT_EQ (after["foo"]["version"].toString (), "1.0");
    EXPECT_EQ (after["other"]["version"].toString (), "3.0");
    EXPECT_EQ ((int)after["note"], 42);
    // Once rewritten, no recorded item lies in an old location any more.
    EXPECT_FALSE (installer.needsRelocation (foo));
}

TEST (Relocation, NeedsElevationOnlyForFoldersThatCannotBeWritten)
{
    test::TempFolder temp;
    temp.child ("here.vst3").create ();
    // An empty list, an empty path, a missing item and an item in a writable folder all need no
    // elevation.
    EXPECT_FALSE (needsElevation ({}));
    EXPECT_FALSE (needsElevation (
        { "", temp.child ("gone.vst3").getFullPathName (), temp.child ("here.vst3").getFullPathName () }));
}
