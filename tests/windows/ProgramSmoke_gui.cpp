/*
 * Runs the built Windows program as separate processes and checks what it leaves behind: the
 * picture written by --shot, the exit codes and file effects of the elevated copy, delete and
 * grant commands, and that a second start ends with 0 while the first keeps running.
 * showsSomething and hasVisibleWindow judge those results, and OpenedWithoutSharing keeps a file
 * locked for the length of a scope so the elevated commands meet a file in use. Each process here
 * is started through test::runProcess or test::BackgroundProcess with a time limit, so a hung
 * program shows up as a timeout or a failed wait instead of blocking the run.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace t0rv4;

// The Windows build of the program, started as a user would start it.
namespace
{
// A failed paint leaves the snapshot transparent or black.
bool showsSomething (const juce::Image& image)
{
    // Scans row by row and stops at the first pixel that is both not fully transparent and not
    // pure black; a pixel with alpha 255 and colour (0, 0, 1) counts, a white pixel with alpha 0
    // does not. In the worst case this makes width × height getPixelAt calls.
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            if (const auto pixel = image.getPixelAt (x, y);
                pixel.getAlpha () > 0 && (pixel.getRed () | pixel.getGreen () | pixel.getBlue ()) != 0)
                return true;
    // Reached only when every pixel is transparent or black, which includes an image of size 0 ×
    // 0.
    return false;
}

// Looks for a visible top-level window owned by the given process.
bool hasVisibleWindow (int processId)
{
    // Handed to the callback through the LPARAM as a pointer; a local is enough because
    // EnumWindows calls the callback before it returns.
    struct Search
    {
        DWORD processId;
        bool found;
    } search { (DWORD)processId, false };
    // The lambda captures nothing, so it converts to the plain function pointer EnumWindows
    // expects.
    EnumWindows (
        [] (HWND window, LPARAM parameter) -> BOOL
        {
            auto& s = *reinterpret_cast<Search*> (parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId (window, &owner);
            // found is rewritten for each window, but the first match also stops the enumeration,
            // so a true value is never overwritten.
            s.found = owner == s.processId && IsWindowVisible (window);
            // Returning FALSE ends the enumeration at the first visible window of the process.
            return !s.found;
        },
        (LPARAM)&search);
    // False when no window matched, including when the process has none yet.
    return search.found;
}

// Holds a file open the way a running program does: nobody may delete or replace it.
class OpenedWithoutSharing
{
public:
    // Share mode 0 lets no other open share the file, so while the handle lives, deleting it or
    // opening it to replace it fails with a sharing violation. OPEN_EXISTING means a missing file
    // gives INVALID_HANDLE_VALUE, which isOpen reports.
    explicit OpenedWithoutSharing (const juce::File& file)
        : handle (CreateFileW (file.getFullPathName ().toWideCharPointer (), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    // Closing the handle at the end of the scope releases the lock for whatever runs after it.
    ~OpenedWithoutSharing ()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
    }
    bool isOpen () const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};
} // namespace

// The two-minute limit covers start-up and painting; the ASSERT stops the test before it reads a
// picture that a timed-out run may never have written.
TEST (WindowsProgram, ShotWritesAPictureOfTheWindow)
{
    test::TempFolder home;
    const auto shot = home.child ("shot.png");
    const auto result
        = test::runProcess ({ test::programFile ().getFullPathName (), "--shot", shot.getFullPathName () }, {}, 120000);
    ASSERT_FALSE (result.timedOut) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid ()) << shot.getFullPathName ();
    EXPECT_GT (image.getWidth (), 0);
    EXPECT_GT (image.getHeight (), 0);
    // Checks that the window really painted, not only that a PNG of some size was written.
    EXPECT_TRUE (showsSomething (image));
}

TEST (WindowsProgram, ElevatedOperationsAnswerWithTheirExitCode)
{
    // The elevated instance acts only inside folders of the maker's name (or the
    // user's default folders); the items here lie in such folders.
    test::TempFolder folder;
    const auto plugin = folder.child ("Source Files\\Aurum Comp.vst3");
    plugin.getChildFile ("Contents\\x86_64-win\\Aurum Comp.vst3").create ();
    plugin.getChildFile ("Contents\\x86_64-win\\Aurum Comp.vst3").replaceWithText ("binary");
    const auto single = folder.child ("Source Files\\readme.txt");
    single.replaceWithText ("new");
    const auto maker = folder.child ("Program Files\\Common Files\\VST3\\Tessaly Music Group");
    const auto target = maker.getChildFile ("Aurum Comp.vst3");
    target.getChildFile ("stale.txt").create ();
    const auto busy = maker.getChildFile ("busy\\in use.vst3");
    busy.create ();
    const auto keep = maker.getChildFile ("keep.txt");
    keep.replaceWithText ("keep");
    const auto systemFile
        = juce::File::getSpecialLocation (juce::File::windowsSystemDirectory).getChildFile ("kernel32.dll");
    const auto outside = folder.child ("outside.txt");
    outside.replaceWithText ("outside");

    // Gives back only the exit code; a timeout is recorded as a failure here and the returned code
    // is then what runProcess reports for a killed process.
    auto run = [] (const juce::StringArray& arguments)
    {
        juce::StringArray command { test::programFile ().getFullPathName () };
        command.addArray (arguments);
        const auto result = test::runProcess (command, {}, 120000);
        EXPECT_FALSE (result.timedOut) << arguments.joinIntoString (" ");
        return result.exitCode;
    };

    // A folder replaces the existing target whole; a plug-in file lands in a folder made for it.
    EXPECT_EQ (run ({ "--elevated-copy", plugin.getFullPathName (), target.getFullPathName () }), 0);
    // The copied binary arrives and the stale file is gone, so the target folder was replaced
    // whole rather than merged.
    EXPECT_EQ (target.getChildFile ("Contents\\x86_64-win\\Aurum Comp.vst3").loadFileAsString (), "binary");
    EXPECT_FALSE (target.getChildFile ("stale.txt").exists ());
    // Neither New Folder nor Deeper exists yet; the copy must create the whole chain of folders.
    const auto copied = maker.getChildFile ("New Folder\\Deeper\\Aurum.clap");
    EXPECT_EQ (run ({ "--elevated-copy", single.getFullPathName (), copied.getFullPathName () }), 0);
    EXPECT_EQ (copied.loadFileAsString (), "new");

    // A source that does not exist gives exit code 1.
    EXPECT_EQ (run ({ "--elevated-copy", folder.child ("missing").getFullPathName (),
                   maker.getChildFile ("x.vst3").getFullPathName () }),
        1);

    EXPECT_EQ (run ({ "--elevated-delete", target.getFullPathName () }), 0);
    EXPECT_FALSE (target.exists ());
    // Deleting something that is not there still counts as success.
    EXPECT_EQ (run ({ "--elevated-delete", maker.getChildFile ("never there").getFullPathName () }), 0);

    {
        // Windows refuses to delete or replace a file that a program holds open.
        OpenedWithoutSharing holder (busy);
        // ASSERT, because without the lock the two busy checks below would test nothing.
        ASSERT_TRUE (holder.isOpen ());
        EXPECT_EQ (run ({ "--elevated-delete", busy.getFullPathName () }), 1);
        EXPECT_EQ (run ({ "--elevated-copy", single.getFullPathName (), busy.getFullPathName () }), 1);
        // Both refusals left the locked file where it was.
        EXPECT_TRUE (busy.existsAsFile ());
    }

    // An unknown command gives 1 and leaves its argument untouched.
    EXPECT_EQ (run ({ "--elevated-unknown", single.getFullPathName () }), 1);
    EXPECT_TRUE (single.existsAsFile ());

    // Refused whole, with nothing changed: the arguments arrive as the vector they were,
    // so a tab or quote inside one never turns it into two paths.
    const juce::StringArray refused[] = {
        { "--elevated-delete", outside.getFullPathName () },
        { "--elevated-delete", maker.getFullPathName () + "\\..\\..\\..\\..\\outside.txt" },
        { "--elevated-delete", keep.getFullPathName () + "\t" + outside.getFullPathName () },
        { "--elevated-delete", keep.getFullPathName () + "\" \"--elevated-delete\" \"" + outside.getFullPathName () },
        { "--elevated-delete", "\\\\?\\" + keep.getFullPathName () },
        { "--elevated-delete", keep.getFullPathName () + ":stream" },
        { "--elevated-delete", keep.getFullPathName () + "." },
        { "--elevated-copy", single.getFullPathName (), maker.getChildFile ("readme.txt").getFullPathName () },
        { "--elevated-copy", plugin.getFullPathName (), folder.child ("Elsewhere\\Aurum Comp.vst3").getFullPathName () },
        // The administrator reads for the user only below the user's profile folder.
        { "--elevated-copy", systemFile.getFullPathName (), maker.getChildFile ("kernel32.clap").getFullPathName () },
        { "--elevated-grant", folder.child ("Elsewhere").getFullPathName (), "Everyone" },
        { "--elevated-grant", maker.getFullPathName (), "Everyone" },
    };
    for (auto& arguments : refused)
    {
        EXPECT_EQ (run (arguments), 1) << arguments.joinIntoString (" | ");
        EXPECT_EQ (keep.loadFileAsString (), "keep");
        EXPECT_EQ (outside.loadFileAsString (), "outside");
    }
    // No refused copy or grant created anything.
    EXPECT_FALSE (maker.getChildFile ("readme.txt").exists ());
    EXPECT_FALSE (maker.getChildFile ("kernel32.clap").exists ());
    EXPECT_FALSE (folder.child ("Elsewhere").exists ());
}

// The first instance must show a window before the second starts, so the second meets an instance
// that is fully up.
TEST (WindowsProgram, SecondStartEndsAndLeavesTheFirstRunning)
{
    const auto program = test::programFile ().getFullPathName ();
    test::BackgroundProcess first (juce::StringArray { program });
    // The wait also ends early if the first process exits; the next ASSERT then reports that
    // instead of waiting the full minute.
    ASSERT_TRUE (test::pumpUntil ([&] { return !first.isRunning () || hasVisibleWindow (first.pid ()); }, 60000));
    ASSERT_TRUE (first.isRunning ());

    // The second start must end by itself with 0 within a minute while the first is still running.
    const auto second = test::runProcess (juce::StringArray { program }, {}, 60000);
    EXPECT_FALSE (second.timedOut);
    EXPECT_EQ (second.exitCode, 0) << second.output;
    EXPECT_TRUE (first.isRunning ());
}
