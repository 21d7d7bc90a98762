/*
 * Checks displayPath and footerText with Windows paths. A path under the home folder becomes "~\"
 * plus the rest, matching ignores case, and forward slashes come out as backslashes. Paths on
 * another drive or a network share, or that only share the home folder's first letters, stay as
 * written.
 */
#include "ui/MainRules.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (MainRules, DisplayPathAndFooterWithWindowsPaths)
{
    const juce::File home ("C:\\Users\\Quill");
    // The shortened rest keeps the file's own case, so "c:\USERS\quill\Documents\x" gives
    // "~\Documents\x". "C:/Users/Quill/AppData/Local" shows that forward slashes become
    // backslashes. A path only sharing the first letters, one on drive D: or one on a UNC share
    // stays full, and the home folder itself is not shortened.
    const struct
    {
        juce::File file;
        const char* shown;
    } cases[] = {
        { home.getChildFile ("Documents/Tessaly Studio/Plugins"), "~\\Documents\\Tessaly Studio\\Plugins" },
        { juce::File ("c:\\USERS\\quill\\Documents\\x"), "~\\Documents\\x" }, // names ignore case here
        { juce::File ("C:/Users/Quill/AppData/Local"), "~\\AppData\\Local" },
        { juce::File ("C:\\Program Files\\Common Files\\VST3"), "C:\\Program Files\\Common Files\\VST3" },
        { juce::File ("C:\\Users\\Quillon\\x"), "C:\\Users\\Quillon\\x" }, // shares the first letters only
        { juce::File ("D:\\Users\\Quill\\x"), "D:\\Users\\Quill\\x" },
        { juce::File ("\\\\server\\share\\VST3"), "\\\\server\\share\\VST3" },
        { home, "C:\\Users\\Quill" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (displayPath (c.file, home), c.shown) << c.file.getFullPathName ();

    // A home folder on a share shortens its own paths too.
    const juce::File shareHome ("\\\\server\\homes\\quill");
    // A home folder on a share matches its own subfolders like a drive path would.
    EXPECT_EQ (displayPath (juce::File ("\\\\server\\homes\\quill\\Music"), shareHome), "~\\Music");

    InstallPaths folders;
    folders.vst3 = "C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group";
    folders.clap = "C:\\Program Files\\Common Files\\CLAP\\Tessaly Music Group";
    folders.studio = "C:\\Users\\Quill\\Documents\\Tessaly Studio\\Plugins";
    // Written in lower case, yet still shortened to "~\AppData\..." in the Applications footer
    // because matching ignores case.
    folders.apps = "c:\\users\\quill\\AppData\\Local\\Programs\\Tessaly Music Group";
    const juce::String plugins = "VST3  C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group"
                                 "     STUDIO  ~\\Documents\\Tessaly Studio\\Plugins";

    EXPECT_EQ (footerText (LibrarySection::Plugins, folders, "D:\\p", "D:\\s", home), plugins);
    EXPECT_EQ (footerText (LibrarySection::Themes, folders, "D:\\p", "D:\\s", home), plugins);
    EXPECT_EQ (footerText (LibrarySection::Applications, folders, "D:\\p", "D:\\s", home),
        plugins + "     APPS  ~\\AppData\\Local\\Programs\\Tessaly Music Group");
    // A UNC path counts as absolute and is shown as given, while storage under home is shortened.
    EXPECT_EQ (footerText (LibrarySection::ProjectFiles, folders, "\\\\nas\\projects", "C:\\Users\\Quill\\S", home),
        "PROJECTS  \\\\nas\\projects     STORAGE  ~\\S");
    // A path that is not absolute here names no folder: a slash does not start one.
    EXPECT_EQ (
        footerText (LibrarySection::ProjectFiles, folders, "p", "/home/quill/S", home), "PROJECTS       STORAGE  ");
}
