/*
 * Runs the same folder rules with Windows paths, using a fixed fake system on drive C. Path
 * comparison and parsing are checked first across drive letters, shares, slash styles and letter
 * case. Next, defaultInstallPaths is checked for the profile written in several ways and for other
 * homes. Then installFolders and relocationTarget are checked with a chosen folder in other
 * letters. Finally the real shell folders of the current user are checked.
 */
#include "install/FileOperations.h"
#include "install/InstallPaths.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

using namespace t0rv4;

// The folder rules with Windows paths: drive letters, shares, backslashes or
// slashes, and names that ignore case.
namespace
{
// Same field order as FakeSystem: profile, program files, documents, local app data.
const SystemFolders ann { juce::File ("C:\\Users\\Ann"), juce::File ("C:\\Program Files"),
    juce::File ("C:\\Users\\Ann\\Documents"), juce::File ("C:\\Users\\Ann\\AppData\\Local") };

// A path counts as absolute when it starts with a drive letter followed by ":\" or with a "\\"
// share prefix. A path using forward slashes fails this check, so the full names it is given must
// already use backslashes.
bool isAbsoluteWindowsPath (const juce::String& path)
{
    return (juce::CharacterFunctions::isLetter (path[0]) && path.substring (1, 3) == ":\\") || path.startsWith ("\\\\");
}
} // namespace

// samePath ignores letter case, slash direction and a trailing separator. A different drive or a
// shorter last name (VST against VST3) still makes the paths different.
TEST (WindowsFolders, PathsCompareAsFilesIgnoringCase)
{
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { "C:\\Users\\Ann\\VST3", "c:\\USERS\\ann\\vst3", true },
        { "C:\\Users\\Ann\\VST3", "C:/Users/Ann/VST3/", true },
        { "\\\\Server\\Share\\VST3", "\\\\server\\share\\vst3", true },
        { "C:\\Users\\Ann\\VST3", "D:\\Users\\Ann\\VST3", false },
        { "C:\\Users\\Ann\\VST3", "C:\\Users\\Ann\\VST", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (samePath (juce::File (c.a), juce::File (c.b)), c.same) << c.a << " | " << c.b;

    // An absolute path comes back with backslashes, while relative, "~" and empty paths yield a
    // File whose full name is empty.
    const struct
    {
        const char* path;
        const char* file;
    } files[] = {
        { "C:\\Plugins", "C:\\Plugins" },
        { "c:/plugins/vst3", "c:\\plugins\\vst3" },
        { "\\\\server\\share\\VST3", "\\\\server\\share\\VST3" },
        { "Plugins\\VST3", "" },
        { "~\\VST3", "" },
        { "", "" },
    };
    for (const auto& f : files)
        EXPECT_EQ (fileFromPath (f.path).getFullPathName (), f.file) << f.path;
}

TEST (WindowsFolders, ProfileFolderInOtherLettersIsNoStandIn)
{
    const auto system = defaultInstallPaths (ann.profile, ann);
    EXPECT_EQ (system.vst3, "C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group");
    EXPECT_EQ (system.clap, "C:\\Program Files\\Common Files\\CLAP\\Tessaly Music Group");
    EXPECT_EQ (system.apps, "C:\\Users\\Ann\\AppData\\Local\\Programs\\Tessaly Music Group");
    EXPECT_EQ (system.studio, "C:\\Users\\Ann\\Documents\\Tessaly Studio\\Plugins");
    EXPECT_EQ (system.scanFolders,
        (juce::StringArray { "C:\\Users\\Ann\\AppData\\Local\\Programs\\Common\\VST3",
            "C:\\Users\\Ann\\AppData\\Local\\Programs\\Common\\CLAP", "C:\\Program Files\\Common Files\\VST3",
            "C:\\Program Files\\Common Files\\CLAP" }));

    // The lower-case, forward-slash and trailing-backslash spellings of the profile all select the
    // system set, not a home of their own.
    for (const auto* home : { "c:\\users\\ANN", "C:/Users/Ann", "C:\\Users\\Ann\\" })
    {
        const auto paths = defaultInstallPaths (juce::File (home), ann);
        EXPECT_EQ (paths.vst3, system.vst3) << home;
        EXPECT_EQ (paths.apps, system.apps) << home;
        EXPECT_EQ (paths.scanFolders, system.scanFolders) << home;
    }

    // Another folder, on another drive or a share, stands in for the system's folders.
    EXPECT_EQ (defaultInstallPaths (juce::File ("D:\\Studio"), ann).vst3,
        "D:\\Studio\\Program Files\\Common Files\\VST3\\Tessaly Music Group");
    // A share path works as a home as well, with Documents built directly below it.
    EXPECT_EQ (defaultInstallPaths (juce::File ("\\\\nas\\ann"), ann).studio,
        "\\\\nas\\ann\\Documents\\Tessaly Studio\\Plugins");
    // A name that only extends the profile's name (one more letter) is a different folder, so it
    // becomes a home of its own.
    EXPECT_EQ (defaultInstallPaths (juce::File ("C:\\Users\\Anna"), ann).apps,
        "C:\\Users\\Anna\\AppData\\Local\\Programs\\Tessaly Music Group");
}

TEST (WindowsFolders, ChosenFoldersAndRelocationIgnoreCase)
{
    // A chosen folder that is a default one in other letters is listed once.
    const auto paths = installFolders (
        ann.profile,
        [] (const juce::String& key)
        { return key == "folder.VST3" ? juce::String ("c:\\program files\\common files\\vst3") : juce::String (); },
        ann);
    // The chosen folder keeps the letters it was given, with the maker sub-folder appended.
    EXPECT_EQ (paths.vst3, "c:\\program files\\common files\\vst3\\Tessaly Music Group");
    // The scan lists gain nothing, because the chosen folder equals a default one once case is
    // ignored.
    EXPECT_EQ (paths.scanFolders, defaultInstallPaths (ann.profile, ann).scanFolders);

    // Relocation matches scan folders and extensions while ignoring case and slash style. Another
    // drive and a relative path are not scan folders, so they give no target.
    const struct
    {
        const char* item;
        juce::String target;
    } cases[] = {
        { "c:\\users\\ann\\appdata\\local\\programs\\common\\vst3\\Foo.VST3", paths.vst3 },
        { "C:/Program Files/Common Files/CLAP/Bar.clap", paths.clap },
        { "C:\\PROGRAM FILES\\Common Files\\VST3\\Tessaly Music Group\\Foo.vst3", "" }, // in place already
        { "D:\\Program Files\\Common Files\\VST3\\Foo.vst3", "" },
        { "Common Files\\VST3\\Foo.vst3", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (relocationTarget (paths, c.item), c.target) << c.item;
}

TEST (WindowsFolders, TheUsersOwnShellFolders)
{
    const auto current = SystemFolders::current ();
    // Each real shell folder must come back as an absolute Windows path.
    for (const auto& folder : { current.profile, current.programFiles, current.documents, current.localAppData })
        EXPECT_TRUE (isAbsoluteWindowsPath (folder.getFullPathName ())) << folder.getFullPathName ();

    // The profile folder as "--home" names it, in any letters, means the system's folders.
    const auto profile = platform::specialFolder (platform::Folder::userProfile).getFullPathName ();
    // The one-argument form reads the current system's folders itself.
    const auto system = defaultInstallPaths (juce::File (profile));
    EXPECT_EQ (
        system.vst3, current.programFiles.getChildFile ("Common Files\\VST3\\Tessaly Music Group").getFullPathName ());
    EXPECT_EQ (system.apps, current.localAppData.getChildFile ("Programs\\Tessaly Music Group").getFullPathName ());
    EXPECT_EQ (system.studio, current.documents.getChildFile ("Tessaly Studio\\Plugins").getFullPathName ());
    // The upper-case profile and an empty home both select the same system set.
    EXPECT_EQ (defaultInstallPaths (juce::File (profile.toUpperCase ())).vst3, system.vst3);
    EXPECT_EQ (defaultInstallPaths ({}).vst3, system.vst3);
}
