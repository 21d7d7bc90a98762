/*
 * Tests for the file operations the installer relies on. They check the exact PowerShell text
 * built to delete paths with elevation, which folders may be granted access, which absolute paths
 * and child names are accepted, and how paths compare. Other tests build real layouts in a
 * temporary folder and inspect the disk after probing, moving, placing and deleting items. Path
 * acceptance has one table per platform and checks only the table for the platform it runs on.
 */
#include "install/FileOperations.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;
using test::utf8;

namespace
{

// Turns base64 back into a string by reading the bytes as native 16-bit units; halving the byte
// count gives the unit count, and the end pointer bounds the string so no terminator is needed.
juce::String decodeUtf16le (const juce::String& base64)
{
    juce::MemoryOutputStream bytes;
    // A failed decode is recorded but does not stop the test, so the comparison that follows still
    // runs.
    EXPECT_TRUE (juce::Base64::convertFromBase64 (bytes, base64));
    const auto* units = reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (bytes.getData ());
    return juce::String (juce::CharPointer_UTF16 (units), juce::CharPointer_UTF16 (units + bytes.getDataSize () / 2));
}
} // namespace

//==============================================================================
TEST (ElevatedDeletionScript, QuotesEveryPathAndEncodesUtf16le)
{
    // The three paths exercise an ASCII apostrophe, a typographic single quote and characters
    // outside ASCII.
    const juce::StringArray paths { "C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group\\Bob's Verb.vst3",
        utf8 ("C:\\Users\\Ann\\It\xe2\x80\x99s.clap"),
        utf8 ("D:\\\xc3\x9c"
              "ber \xf0\x9f\x8e\xb5.vst3") };

    // Each path is wrapped in single quotes with every kind of single quote doubled, the paths are
    // joined by commas, and the list sits between a stop-on-error setting and -Recurse -Force.
    const auto script = powerShellDeletionScript (paths);
    EXPECT_EQ (script,
        utf8 ("$ErrorActionPreference='Stop'; Remove-Item -LiteralPath "
              "'C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group\\Bob''s Verb.vst3',"
              "'C:\\Users\\Ann\\It\xe2\x80\x99\xe2\x80\x99s.clap',"
              "'D:\\\xc3\x9c"
              "ber \xf0\x9f\x8e\xb5.vst3' -Recurse -Force"));

    // Computed independently: base64 of the script's UTF-16LE bytes (the note is a surrogate pair).
    const auto encoded = encodePowerShellCommand (script);
    // The encoded text is compared as a fixed literal, and the next check decodes it back to the
    // script, so the literal and the encoder are each checked against the other.
    EXPECT_EQ (encoded,
        "JABFAHIAcgBvAHIAQQBjAHQAaQBvAG4AUAByAGUAZgBlAHIAZQBuAGMAZQA9ACcAUwB0AG8AcAAnADsAIABSAGUAbQBvAHYAZQAtAEkAdABlAG"
        "0AIAAtAEwAaQB0AGUAcgBhAGwAUABhAHQAaAAgACcAQwA6AFwAUAByAG8AZwByAGEAbQAgAEYAaQBsAGUAcwBcAEMAbwBtAG0AbwBuACAARgBp"
        "AGwAZQBzAFwAVgBTAFQAMwBcAFQAZQBzAHMAYQBsAHkAIABNAHUAcwBpAGMAIABHAHIAbwB1AHAAXABCAG8AYgAnACcAcwAgAFYAZQByAGIALg"
        "B2AHMAdAAzACcALAAnAEMAOgBcAFUAcwBlAHIAcwBcAEEAbgBuAFwASQB0ABkgGSBzAC4AYwBsAGEAcAAnACwAJwBEADoAXADcAGIAZQByACAA"
        "PNi13y4AdgBzAHQAMwAnACAALQBSAGUAYwB1AHIAcwBlACAALQBGAG8AcgBjAGUA");
    EXPECT_EQ (decodeUtf16le (encoded), script);

    // The elevated PowerShell is the same program, named by its full path.
    const juce::File powerShell ("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    // The outer command runs the given PowerShell with -Command; its script starts the same
    // executable elevated with the encoded script, waits for it and exits with its exit code, so a
    // failed elevated deletion shows up as the outer exit code.
    const auto command = powerShellDeletionCommand (paths, powerShell);
    ASSERT_EQ (command.size (), 5);
    EXPECT_EQ (command.joinIntoString ("|"),
        powerShell.getFullPathName () + "|-NoProfile|-NonInteractive|-Command|" + command[4]);
    // The encoded script is the only quoted argument, and base64 contains no quote characters, so
    // the paths never need a second round of quoting inside -ArgumentList.
    EXPECT_EQ (command[4],
        "$p = Start-Process -FilePath '" + powerShell.getFullPathName ()
            + "' -Verb RunAs -Wait -PassThru -WindowStyle Hidden"
              " -ArgumentList '-NoProfile','-NonInteractive','-EncodedCommand','"
            + encoded + "'; exit $p.ExitCode");
}

TEST (ElevatedDeletionScript, LiteralsDoubleEveryKindOfSingleQuote)
{
    // The empty path becomes an empty literal, and "a'b''c" shows that each quote is doubled on
    // its own, giving two and then four. PowerShell also ends single-quoted strings at typographic
    // single quotes, which is why those are doubled as well.
    const struct
    {
        const char* path;
        const char* literal;
    } cases[] = {
        { "plain", "'plain'" }, { "", "''" }, { "a'b''c", "'a''b''''c'" },
        { "\xe2\x80\x98"
          "x\xe2\x80\x99",
            "'\xe2\x80\x98\xe2\x80\x98"
            "x\xe2\x80\x99\xe2\x80\x99'" },
        { "\xe2\x80\x9a\xe2\x80\x9b", "'\xe2\x80\x9a\xe2\x80\x9a\xe2\x80\x9b\xe2\x80\x9b'" },
        { "\xe2\x80\x9c\"", "'\xe2\x80\x9c\"'" }, // double quotes stay single
    };
    for (auto& c : cases)
        EXPECT_EQ (powerShellLiteral (utf8 (c.path)), utf8 (c.literal)) << c.path;
}

TEST (ElevatedGrant, AccountAndWhichFoldersQualify)
{
    // Domain and user are joined with a backslash; with an empty domain only the user name is
    // used.
    EXPECT_EQ (grantAccount ("STUDIO", "ann"), "STUDIO\\ann");
    EXPECT_EQ (grantAccount ({}, "ann"), "ann");

    // The default folders of a user whose folders lie in a temporary home.
    test::TempFolder temp;
    const SystemFolders system { temp.child ("home"), temp.child ("pf"), temp.child ("docs"), temp.child ("local") };
    // From these four folders the roots include the maker's shared VST3 folder, the shared CLAP
    // folder, a legacy per-user VST3 folder, the maker's per-user program folder and the studio's
    // plug-in folder in documents.
    const auto roots = elevationRoots (system);
    EXPECT_TRUE (roots.contains (temp.child ("pf/Common Files/VST3/Tessaly Music Group")));
    EXPECT_TRUE (roots.contains (temp.child ("pf/Common Files/CLAP")));
    EXPECT_TRUE (roots.contains (temp.child ("local/Programs/Common/VST3")));
    EXPECT_TRUE (roots.contains (temp.child ("local/Programs/Tessaly Music Group")));
    EXPECT_TRUE (roots.contains (temp.child ("docs/Tessaly Studio/Plugins")));

    const auto program = temp.child ("local/Programs/Tessaly Music Group/Tessaly Quillon");
    // Only a root that is itself the maker's folder, or a folder with exactly the maker's name
    // directly inside a root, qualifies. Deeper folders, a shared root, a longer name, a name
    // differing only in case and anything outside the roots are refused.
    const struct
    {
        const char* folder;
        bool allowed;
    } cases[] = {
        { "pf/Common Files/VST3/Tessaly Music Group", true },
        { "pf/Common Files/CLAP/Tessaly Music Group", true },
        { "local/Programs/Common/VST3/Tessaly Music Group", true }, // directly in a legacy folder
        { "local/Programs/Tessaly Music Group", true },
        { "pf/Common Files/VST3/Tessaly Music Group/Chosen", false }, // only the maker's folder itself
        { "pf/Common Files/VST3/Tessaly Music Group/Chosen/Tessaly Music Group", false },
        { "pf/Common Files/VST3", false }, // a shared plug-in folder itself
        { "pf/Common Files/VST3/Tessaly Music Group Extra", false },
        { "pf/Common Files/VST3/tessaly music group", false },
        { "elsewhere/Tessaly Music Group", false }, // not in a place of its own
        { "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (mayGrantAccess (temp.child (c.folder), roots, {}), c.allowed) << c.folder;
    EXPECT_FALSE (mayGrantAccess ({}, roots, {}));

    // Never the folder that holds the program, nor one above it.
    EXPECT_FALSE (mayGrantAccess (temp.child ("local/Programs/Tessaly Music Group"), roots, program));
}

TEST (ElevatedPaths, OnlyPlainAbsolutePathsAreTaken)
{
    // The separator character decides which platform's table is checked.
    const bool windows = juce::File::getSeparatorChar () == '\\';
    // On POSIX, a component made only of dots, an empty component, a trailing separator, a
    // component ending in a dot or space, and control characters are refused, while names that
    // merely start with dots pass. On Windows a drive letter, a separator and at least one
    // component are required. Device, UNC and extended prefixes, colons after the drive, reserved
    // characters and reserved device names, even with an extension, are refused, but a longer name
    // such as CONSOLE passes.
    const struct
    {
        const char* path;
        bool accepted;
    } posixCases[] = {
        { "/tmp/Tessaly Music Group/Foo.vst3", true },
        { "/a", true },
        { "/a/.hidden/b", true },
        { "/a/..b/c", true },
        { "", false },
        { "/", false },
        { "relative/x", false },
        { "~/x", false },
        { "/a/../etc", false },
        { "/a/./b", false },
        { "/a/..", false },
        { "/a//b", false },
        { "/a/b/", false },
        { "/a/b.", false },
        { "/a/b /c", false },
        { "/a/\tb", false },
        { "/a/b\nc", false },
        { "/a/\x7f", false },
    }, windowsCases[] = {
        { "C:\\Program Files\\Common Files\\VST3\\Tessaly Music Group\\Foo.vst3", true },
        { "d:/Audio/VST3", true },
        { "C:\\", false },
        { "C:", false },
        { "C:x\\y", false },
        { "\\\\?\\C:\\Windows", false },
        { "\\\\.\\PhysicalDrive0", false },
        { "\\\\server\\share\\x", false },
        { "\\Windows\\x", false },
        { "C:\\a\\b:stream", false },
        { "C:\\a\\..\\Windows", false },
        { "C:\\a\\.\\b", false },
        { "C:\\a\\b.\\c", false },
        { "C:\\a\\b \\c", false },
        { "C:\\a\\b\\", false },
        { "C:\\a\\\\b", false },
        { "C:\\a\\b\tc", false },
        { "C:\\a\\\"b", false },
        { "C:\\a\\b*", false },
        { "C:\\a\\b?", false },
        { "C:\\a\\<b>", false },
        { "C:\\a|b", false },
        { "C:\\a\\NUL", false },
        { "C:\\a\\con.txt\\b", false },
        { "C:\\a\\COM1.vst3", false },
        { "C:\\a\\CONSOLE\\b.vst3", true },
    };
    if (windows)
    {
        for (auto& c : windowsCases)
            EXPECT_EQ (isPlainAbsolutePath (c.path), c.accepted) << c.path;
    }
    else
    {
        for (auto& c : posixCases)
            EXPECT_EQ (isPlainAbsolutePath (c.path), c.accepted) << c.path;
    }
}

//==============================================================================
TEST (SafeChildFile, RejectsNamesThatLeadElsewhere)
{
    test::TempFolder temp;
    const auto folder = temp.path ();
    // Reserved device names are refused in any case, with an extension or with a trailing space,
    // while COM10 and CONSOLE.txt pass. A tilde followed by digits, the form of a short 8.3 name,
    // is refused, but a tilde followed by anything else is kept.
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {
        { "Foo.vst3", true },
        { "Gilded Comp 1.2", true },
        { ".hidden", true },
        { "..a", true },
        { "CONSOLE.txt", true },
        { "COM10", true },
        { "", false },
        { ".", false },
        { "..", false },
        { ". .", false },
        { "~", false },
        { "~root", false },
        { "a/b", false },
        { "../x", false },
        { "a\\b", false },
        { "C:x", false },
        { "CON", false },
        { "con.txt", false },
        { "Nul ", false },
        { "aux.tar.gz", false },
        { "COM1", false },
        { "lpt9.dll", false },
        { "PRN", false },
        { "COM\xc2\xb9", false },
        { "a\tb", false },
        { "line\nbreak", false },
        { "bell\x07", false },
        { "del\x7f", false },
        { "say \"hi\"", false },
        { "a<b", false },
        { "a>b", false },
        { "a|b", false },
        { "what?", false },
        { "all*", false },
        { "trailing.", false },
        { "trailing ", false },
        { "PROGRA~1", false },
        { "Foo~2.vst3", false },
        { "Foo~.vst3", true },
        { "Foo~x", true },
        { "Foo 1.0.vst3", true },
    };
    for (auto& c : cases)
    {
        // A rejected name gives an empty File rather than an error.
        const auto child = safeChildFile (folder, utf8 (c.name));
        EXPECT_EQ (child != juce::File (), c.accepted) << c.name;
        if (c.accepted)
        {
            // An accepted name must land directly in the folder, never deeper or elsewhere.
            EXPECT_EQ (child.getParentDirectory (), folder) << c.name;
        }
    }
    // An empty folder rejects even a plain name.
    EXPECT_EQ (safeChildFile ({}, "Foo"), juce::File ());
}

TEST (PathComparison, ComparesAsFiles)
{
    test::TempFolder temp;
    const auto path = temp.child ("a/b").getFullPathName ();
    // A trailing separator does not make two paths differ.
    EXPECT_TRUE (samePath (juce::File (path), juce::File (path + juce::File::getSeparatorString ())));
    // Case matters only where the platform's file names are case-sensitive.
    EXPECT_EQ (samePath (temp.child ("a/B"), temp.child ("a/b")), !juce::File::areFileNamesCaseSensitive ());
    // Relative and home-relative paths give an empty File instead of being resolved against some
    // current folder.
    EXPECT_EQ (fileFromPath ("relative/x"), juce::File ());
    EXPECT_EQ (fileFromPath ("~/x"), juce::File ());
    EXPECT_EQ (fileFromPath (path), juce::File (path));
}

//==============================================================================
TEST (WriteProbe, TellsWritableFolders)
{
    test::TempFolder temp;
    // A missing folder, a plain file and an empty File are all reported as not writable.
    EXPECT_FALSE (canWriteTo (temp.child ("missing")));
    temp.child ("file").create ();
    EXPECT_FALSE (canWriteTo (temp.child ("file")));
    EXPECT_FALSE (canWriteTo ({}));

    // A stray probe file is left alone.
    put (temp.child (".t0rv4-probe"), "mine");
    EXPECT_TRUE (canWriteTo (temp.path ()));
    EXPECT_EQ (temp.child (".t0rv4-probe").loadFileAsString (), "mine");
    // Two entries remain, the created file and the old probe file, so the check removes whatever
    // it writes and leaves an existing file of that name untouched.
    EXPECT_EQ (temp.path ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    // The child need not exist; its parent folder is the one tested.
    EXPECT_TRUE (parentWritable (temp.child ("anything")));
}

//==============================================================================
TEST (MoveAndPlace, ReplacesTheOldItemOnlyOnceTheNewOneIsThere)
{
    test::TempFolder temp;
    const auto target = temp.child ("plugins/Foo.vst3");
    target.getChildFile ("stale.txt").create ();

    const auto source = temp.child ("x/Foo.vst3");
    source.getChildFile ("Contents/new.txt").create ();
    // An empty string means success; a failure gives a message instead.
    EXPECT_EQ (placeItem (source, target), "");
    EXPECT_FALSE (source.exists ());
    EXPECT_TRUE (target.getChildFile ("Contents/new.txt").existsAsFile ());
    EXPECT_FALSE (target.getChildFile ("stale.txt").exists ()); // replaced, not merged
    // A single entry left in the parent shows that no temporary or backup copy stays beside the
    // target.
    EXPECT_EQ (target.getParentDirectory ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A file over a file, and into a folder that does not exist yet.
    put (temp.child ("a.txt"), "new");
    put (temp.child ("deep/er/a.txt"), "old");
    // Moving a file over an existing file replaces its contents.
    EXPECT_TRUE (moveItem (temp.child ("a.txt"), temp.child ("deep/er/a.txt")));
    EXPECT_EQ (temp.child ("deep/er/a.txt").loadFileAsString (), "new");
    put (temp.child ("b.txt"), "b");
    // The missing folder is created before the item goes in.
    EXPECT_EQ (placeItem (temp.child ("b.txt"), temp.child ("fresh/b.txt")), "");
    EXPECT_EQ (temp.child ("fresh/b.txt").loadFileAsString (), "b");

    // A missing source changes nothing.
    EXPECT_FALSE (moveItem (temp.child ("missing"), temp.child ("deep/er/a.txt")));
    EXPECT_EQ (temp.child ("deep/er/a.txt").loadFileAsString (), "new");
    // The message names the target's file name and its folder, and the existing target is left as
    // it was.
    EXPECT_EQ (placeItem (temp.child ("missing.vst3"), temp.child ("deep/er/a.txt")),
        "Could not put a.txt into " + temp.child ("deep/er").getFullPathName () + ".");
    EXPECT_EQ (temp.child ("deep/er/a.txt").loadFileAsString (), "new");
}

TEST (MoveAndPlace, DeleteItemInWritableFolders)
{
    test::TempFolder temp;
    // A missing item and an empty File both count as deleted.
    EXPECT_TRUE (deleteItem (temp.child ("not-there")));
    EXPECT_TRUE (deleteItem ({}));
    temp.child ("Foo.vst3/Contents/x").create ();
    // An old copy an earlier replacement could not delete goes with the next deletion there.
    temp.child (".Bar.vst3.replaced/Contents/x").create ();
    temp.child (".hidden").create ();
    EXPECT_TRUE (deleteItem (temp.child ("Foo.vst3")));
    EXPECT_FALSE (temp.child ("Foo.vst3").exists ());
    // A ".<name>.replaced" sibling is removed along with the item, while other hidden entries such
    // as ".hidden" are kept.
    EXPECT_FALSE (temp.child (".Bar.vst3.replaced").exists ());
    EXPECT_TRUE (temp.child (".hidden").exists ());
    // With no paths, the elevated deletion returns an empty message.
    EXPECT_EQ (deletePathsElevated ({}), "");
}

//==============================================================================
