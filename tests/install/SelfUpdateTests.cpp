/*
 * Checks the self-update rules and a whole update run against packages built in temporary folders.
 * The pure helpers come first: which relaunch arguments survive, which file names count as the new
 * executable, how a package folder is walked, the banner texts and the package file name taken
 * from a download. UpdateFixture then drives performSelfUpdate end to end, recording each progress
 * fraction and the file it asks to start. The tests check the result on success and on each
 * failure. swapInPlace is also called directly, with a check that refuses the new file and with a
 * blocked ".old" name.
 */
#include "install/SelfUpdate.h"
#include "platform/Digest.h"
#include "platform/Platform.h"
#include "tests/install/ArchiveFixtures.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;
using test::put;

namespace
{
// A running program stand-in, a package and the work folder, all in one temporary folder.
struct UpdateFixture
{
    test::TempFolder temp;
    // Named without an extension, so the package entry in the success test is taken only because
    // it matches this running executable's own file name.
    juce::File executable { temp.child ("program/Tessaly Quillon") };
    // Every test checks that this folder is gone afterwards, whether the update worked or failed.
    juce::File workFolder { temp.child ("data/self-update") };
    // Filled by performSelfUpdate with the program to launch, and left empty when the update
    // fails.
    juce::File toStart;
    // Each fraction handed to the progress callback, in the order it came.
    std::vector<double> reported;

    UpdateFixture ()
    {
        put (executable, "old program");
        // The execute bit lets later checks tell whether a restored old program can still be
        // started.
        platform::makeExecutable (executable);
    }

    // A ZIP package whose entries carry no execute bit, as a Windows packer makes them.
    PlatformDownload package (const std::vector<test::ArchiveEntry>& entries, const juce::String& name = "update.zip")
    {
        // Each package name gets its own file under served/, so a second package such as other.zip
        // does not overwrite the first.
        const auto zip = temp.child ("served/" + name);
        test::writeZip (zip, entries);
        // The first field stays empty, the second is the local path of the zip, and the third is
        // its SHA-256, which the update compares with the file.
        return { {}, zip.getFullPathName (), platform::sha256OfFile (zip) };
    }

    juce::String update (const PlatformDownload& download)
    {
        // The download names a local file path, which the call is told to accept through
        // LocalSource::allowed.
        return performSelfUpdate (
            download, workFolder, executable,
            [this] (double fraction, const juce::String&)
            {
                reported.push_back (fraction);
                // Returning true every time lets the update run to its end.
                return true;
            },
            toStart, LocalSource::allowed);
    }
};
} // namespace

TEST (SelfUpdateRules, RelaunchKeepsTheArgumentsButUpdatedAndInstall)
{
    const juce::File exe (juce::File::getCurrentWorkingDirectory ().getChildFile ("Tessaly Quillon.exe"));
    struct Case
    {
        juce::StringArray arguments;
        juce::StringArray kept;
    };
    // --install takes its value ("a,b") with it, and each --updated is dropped wherever it stands.
    // A trailing --install with no value is dropped alone.
    const Case cases[] = {
        { { "--install", "a,b", "--catalog", "C:\\list.json", "--updated" }, { "--catalog", "C:\\list.json" } },
        { { "--updated", "--tab", "Themes", "--updated" }, { "--tab", "Themes" } },
        { { "--data", "d", "--install" }, { "--data", "d" } },
        { { "--install", "--updated", "--preview" }, { "--preview" } },
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        // The executable path comes first, then exactly one --updated, then the kept arguments in
        // order. The second case therefore ends as exe, --updated, --tab, Themes, even though its
        // input held --updated twice.
        juce::StringArray expected { exe.getFullPathName (), "--updated" };
        expected.addArray (c.kept);
        EXPECT_EQ (relaunchArguments (exe, c.arguments), expected) << c.arguments.joinIntoString (" ");
    }
}

TEST (SelfUpdateRules, NamesOfTheNewExecutable)
{
    struct Case
    {
        const char* name;
        bool taken;
    };
    // Names ending in .exe match in any case, but the bare QMVManager matches only as written. A
    // trailing .old, or a Tessaly Quillon without .exe, is refused when the running file is
    // Hub.exe.
    const Case cases[] = {
        { "Tessaly Quillon.exe", true },
        { "TESSALY QUILLON.EXE", true },
        { "tessaly music group manager.exe", true },
        { "qmvmanager.EXE", true },
        { "QMVManager", true },
        { "qmvmanager", false },
        { "Hub.exe", true }, // the running executable's own name, any case
        { "hub.EXE", true },
        { "Tessaly Quillon.exe.old", false },
        { "Tessaly Quillon", false },
        { "README.txt", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isUpdatedExecutableName (c.name, "Hub.exe"), c.taken) << c.name;
}

TEST (SelfUpdateRules, TheWalkEntersFoldersAndTakesFilesOnly)
{
    test::TempFolder temp;
    const auto running = temp.child ("Tessaly Quillon");
    put (temp.child ("x/README.txt"), "r");
    // A folder that carries the executable's name is entered and not taken, so only the deeper
    // file can match.
    put (temp.child ("x/Tessaly Quillon.exe/inside.txt"), "a folder with the name is no program");
    // Hidden folders are walked as well, three levels down.
    put (temp.child ("x/a/b/.hidden/QMVManager"), "deep");
    EXPECT_EQ (findUpdatedExecutable (temp.child ("x"), running), temp.child ("x/a/b/.hidden/QMVManager"));
    // A folder that does not exist gives an empty File instead of an error.
    EXPECT_EQ (findUpdatedExecutable (temp.child ("x/a/b/.hidden/none"), running), juce::File ());

    // Two known names in one folder: the first the file system lists.
    put (temp.child ("y/tools/qmvmanager.EXE"), "1");
    put (temp.child ("y/tools/Tessaly Quillon"), "2");
    // The expected winner is whatever the non-recursive listing returns first, so the test holds
    // for any order the file system uses.
    juce::File first;
    for (const auto& entry : juce::RangedDirectoryIterator (temp.child ("y/tools"), false, "*", juce::File::findFiles))
    {
        first = entry.getFile ();
        break;
    }
    EXPECT_EQ (findUpdatedExecutable (temp.child ("y"), running), first);
}

TEST (SelfUpdateRules, BannerTexts)
{
    EXPECT_EQ (selfUpdateStartText ("1.0.3"), "Updating Tessaly Quillon to 1.0.3 ...");
    EXPECT_EQ (selfUpdateProgressText ("1.0.3", 0.42), "Updating Tessaly Quillon to 1.0.3 ... 42 %");
    // 0.855 becomes 85.5 and rounds up to 86.
    EXPECT_EQ (selfUpdateProgressText ("1.0.3", 0.855), "Updating Tessaly Quillon to 1.0.3 ... 86 %");
    EXPECT_EQ (selfUpdateProgressText ("1.0.3", 0.0), "Updating Tessaly Quillon to 1.0.3 ... 0 %");
    // A negative fraction leaves out the number and the percent sign, but keeps the trailing
    // space.
    EXPECT_EQ (selfUpdateProgressText ("1.0.3", -1.0), "Updating Tessaly Quillon to 1.0.3 ... ");
    EXPECT_EQ (selfUpdateFailedText ("1.0.3", {}), "Tessaly Quillon 1.0.3 could not update itself.");
    EXPECT_EQ (selfUpdateFailedText ("1.0.3", "Oops."), "Tessaly Quillon 1.0.3 could not update itself: Oops.");
    EXPECT_EQ (selfUpdateText::folderNotWritable (juce::File::getCurrentWorkingDirectory ()),
        "Tessaly Quillon may not change the folder it is in ("
            + juce::File::getCurrentWorkingDirectory ().getFullPathName ()
            + "). Allow it when Windows asks, or move Tessaly Quillon to another folder.");
    // ".old" is appended to the whole file name, extension included.
    EXPECT_EQ (oldExecutablePath (juce::File::getCurrentWorkingDirectory ().getChildFile ("Hub.exe")),
        juce::File::getCurrentWorkingDirectory ().getChildFile ("Hub.exe.old"));
}

TEST (SelfUpdateRules, PackageNameStaysInTheWorkFolder)
{
    const auto work = juce::File::getCurrentWorkingDirectory ().getChildFile ("self-update");
    struct Case
    {
        const char* fileName;
        const char* url;
        const char* expected; // empty: refused
    };
    // An explicit file name wins over the URL. Otherwise the last URL segment is used without its
    // query and fragment. ':' and '?' are stripped ("a:b?.zip" becomes "ab.zip"). "..", the
    // reserved device name CON, a leading '~' and an empty last segment all give an empty File.
    const Case cases[] = {
        { "Tessaly-Quillon-1.0.3.zip", "https://h/files/other.zip", "Tessaly-Quillon-1.0.3.zip" },
        { "", "https://h/files/pkg.zip?token=1#part", "pkg.zip" },
        { "", "pkg.tgz", "pkg.tgz" },
        { "a:b?.zip", "https://h/x", "ab.zip" },
        { "", "https://h/files/..", "" },
        { "CON.zip", "https://h/x", "" },
        { "~pkg.zip", "https://h/x", "" },
        { "", "https://h/files/", "" },
    };
    for (const auto& c : cases)
    {
        const auto file = selfUpdatePackageFile (work, { c.fileName, c.url, {} });
        const auto expected = juce::String (c.expected);
        EXPECT_EQ (file, expected.isEmpty () ? juce::File () : work.getChildFile (expected)) << c.fileName << c.url;
    }
}

//==============================================================================
TEST (SelfUpdate, ReplacesTheExecutableAndKeepsTheOldOne)
{
    UpdateFixture f;
    // A leftover ".old" from an earlier run must not block the update: after success it holds the
    // replaced program.
    put (oldExecutablePath (f.executable), "stray from an earlier update");
    // The program sits in a subfolder next to a README, so the walk has to find it there.
    const auto download = f.package ({ { "Tessaly Quillon/README.txt", "read me" },
        { "Tessaly Quillon/" + f.executable.getFileName (), "#!/bin/sh\nexit 0\n" } });

    EXPECT_EQ (f.update (download), "");
    EXPECT_EQ (f.toStart, f.executable);
    EXPECT_EQ (f.executable.loadFileAsString (), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ (oldExecutablePath (f.executable).loadFileAsString (), "old program");
    EXPECT_FALSE (f.workFolder.exists ());
    // An archive keeps no execute bit: the new program got it.
    EXPECT_TRUE (platform::canStartProgram (f.executable.getFullPathName ()));
    ASSERT_FALSE (f.reported.empty ());
    // The run reports 0.85 at some point and ends at 0.95, not at 1.0.
    EXPECT_DOUBLE_EQ (f.reported.back (), 0.95);
    EXPECT_NE (std::find (f.reported.begin (), f.reported.end (), 0.85), f.reported.end ());
}

TEST (SelfUpdate, EveryFailureLeavesTheProgramAsItWas)
{
    UpdateFixture f;
    const auto good = f.package ({ { "bin/QMVManager", "new" } });
    auto withSha = [] (PlatformDownload d, const juce::String& sha)
    {
        d.sha256 = sha;
        return d;
    };
    // Drops the first hex digit and appends one that differs from the last. The length stays 64,
    // and the value always differs, because its final digit does.
    auto wrongSha = good.sha256.substring (1) + (good.sha256.endsWith ("0") ? "1" : "0");

    struct Case
    {
        PlatformDownload download;
        juce::String error;
    };
    // An empty hash and a 63-digit hash are both refused as invalid before any comparison. A hash
    // of full length but wrong value is reported as a mismatch. An empty path means there is no
    // package for this system. A zip without any accepted name is reported as not containing the
    // program.
    const Case cases[] = {
        { withSha (good, {}), "The server provided an invalid SHA-256 checksum." },
        { withSha (good, good.sha256.substring (1)), "The server provided an invalid SHA-256 checksum." },
        { withSha (good, wrongSha), "The download checksum did not match. The package was not installed." },
        { { {}, {}, good.sha256 }, "There is no Tessaly Quillon update for this system." },
        { f.package ({ { "bin/Other.exe", "x" } }, "other.zip"),
            "The download does not contain Tessaly Quillon for this system." },
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so every case proves on its own that a failure leaves it empty.
        f.toStart = juce::File ();
        EXPECT_EQ (f.update (c.download), c.error);
        EXPECT_EQ (f.executable.loadFileAsString (), "old program") << c.error;
        EXPECT_FALSE (oldExecutablePath (f.executable).exists ()) << c.error;
        EXPECT_FALSE (f.workFolder.exists ()) << c.error;
        EXPECT_EQ (f.toStart, juce::File ()) << c.error;
    }

    // A package of an unknown kind is not unpacked.
    const auto rar = f.temp.child ("served/update.rar");
    put (rar, "rar");
    // Only the prefix is fixed; the rest of the message comes from the unpacking step.
    EXPECT_TRUE (f.update ({ {}, rar.getFullPathName (), platform::sha256OfFile (rar) })
                     .startsWith ("Could not unpack Tessaly Quillon: "));
    EXPECT_EQ (f.executable.loadFileAsString (), "old program");
}

TEST (SelfUpdate, TheOldExecutableComesBackWhenTheNewOneCannotStart)
{
    UpdateFixture f;
    const auto fresh = f.temp.child ("x/Tessaly Quillon");
    put (fresh, "new program");

    // The check refuses the new file, so the old program is moved back with its execute bit, and
    // no ".old" is left behind.
    EXPECT_EQ (swapInPlace (fresh, f.executable, [] (const juce::File&) { return false; }),
        "Could not put the Tessaly Quillon update in place.");
    EXPECT_EQ (f.executable.loadFileAsString (), "old program");
    EXPECT_TRUE (platform::canStartProgram (f.executable.getFullPathName ()));
    EXPECT_FALSE (oldExecutablePath (f.executable).exists ());

    // The running executable cannot move aside while a folder holds its ".old" name.
    put (fresh, "new program");
    // A non-empty folder at the ".old" path blocks the move, so nothing is swapped and the new
    // file is not consumed.
    put (oldExecutablePath (f.executable).getChildFile ("kept.txt"), "k");
    EXPECT_EQ (swapInPlace (fresh, f.executable, [] (const juce::File&) { return true; }),
        "Could not move the running Tessaly Quillon aside.");
    EXPECT_EQ (f.executable.loadFileAsString (), "old program");
    EXPECT_TRUE (fresh.existsAsFile ());
}
