/*
 * Checks displayPath and footerText with Linux paths. A path inside the home folder is shown as
 * "~\" plus the rest with its slashes kept, and any other path is shown unchanged. The footer
 * lists labelled folders chosen by section.
 */
#include "ui/MainRules.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (MainRules, DisplayPathAndFooterWithLinuxPaths)
{
    const juce::File home ("/home/quill");
    // Only a whole-folder match with the home folder shortens a path, and case counts here. So
    // "/home/quillon/x" and "/home/Quill/x" stay full, and so does the home folder itself.
    const struct
    {
        juce::File file;
        const char* shown;
    } cases[] = {
        { home.getChildFile ("Documents/Tessaly Studio/Plugins"), "~\\Documents/Tessaly Studio/Plugins" },
        { juce::File ("/opt/vst3"), "/opt/vst3" },
        { juce::File ("/home/quillon/x"), "/home/quillon/x" }, // shares the home folder's first letters only
        { juce::File ("/home/Quill/x"), "/home/Quill/x" }, // names differ in case here
        { home, "/home/quill" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (displayPath (c.file, home), c.shown) << c.file.getFullPathName ();

    InstallPaths folders;
    folders.vst3 = "/opt/VST3/Tessaly Music Group";
    folders.clap = "/opt/CLAP/Tessaly Music Group";
    folders.studio = "/home/quill/Documents/Tessaly Studio/Plugins";
    folders.apps = "/opt/Programs";
    // Label and path are two spaces apart and entries five spaces apart. The clap folder appears
    // in no footer.
    const juce::String plugins = "VST3  /opt/VST3/Tessaly Music Group     STUDIO  ~\\Documents/Tessaly Studio/Plugins";

    EXPECT_EQ (footerText (LibrarySection::Plugins, folders, "/p", "/s", home), plugins);
    // Themes gets the same footer as Plugins, and Applications appends the APPS entry.
    EXPECT_EQ (footerText (LibrarySection::Themes, folders, "/p", "/s", home), plugins);
    EXPECT_EQ (
        footerText (LibrarySection::Applications, folders, "/p", "/s", home), plugins + "     APPS  /opt/Programs");
    // ProjectFiles ignores the install folders and shows the two paths passed in, shortening the
    // storage path because it lies under home.
    EXPECT_EQ (footerText (LibrarySection::ProjectFiles, folders, "/p", "/home/quill/S", home),
        "PROJECTS  /p     STORAGE  ~\\S");
    // A path that is not absolute here names no folder.
    EXPECT_EQ (footerText (LibrarySection::ProjectFiles, folders, "p", "C:\\S", home), "PROJECTS       STORAGE  ");
}
