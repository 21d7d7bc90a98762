/*
 * Runs the install engine's file operations against real Linux permissions: read-only folders,
 * access lists, a sticky folder, pipes and links, and elevation through sudo -n. Most tests first
 * try test::rerunAsUnprivilegedUser. When that yields a result, this process only checks the
 * child's exit code; otherwise it is the child and does the work. The Elevation tests go through
 * rerunWithRootFixture instead: root builds folders under /tmp, publishes them in
 * TQ_INSTALL_FIXTURE, reruns as tqelev or tqtest, and removes the folders afterwards.
 * checkElevatedBoundary runs the program with a table of refused and allowed arguments and
 * compares folder snapshots around each refused one.
 */
#include "install/FileOperations.h"
#include "install/Installer.h"
#include "platform/Platform.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

// Real child processes, permission bits, access lists and elevation through
// "sudo -n", as the unprivileged test users (root ignores permission bits).
using namespace t0rv4;
using test::put;

namespace
{
// getfacl -p keeps absolute paths as given. Callers search the text for a newline followed by
// user: or default:user:, so every match begins a line.
juce::String aclOf (const juce::File& file)
{
    return test::runProcess ({ "getfacl", "-p", file.getFullPathName () }).output;
}

// Points at folders made by root for a test that runs again as another user.
juce::File sharedFixture ()
{
    // When the variable is unset, the File has an empty path; the Elevation tests check
    // isDirectory on it and skip.
    return juce::File (juce::SystemStats::getEnvironmentVariable ("TQ_INSTALL_FIXTURE", {}));
}

// The default VST3 folder of a test user, whose home is fixed by the system.
juce::File defaultVst3Of (const juce::String& user)
{
    // The path is built from /home and the user name rather than from HOME. That way root, which
    // prepares the folder, and the user, who uses it, get the same path.
    return juce::File ("/home/" + user + "/.local/Program Files/Common Files/VST3/Tessaly Music Group");
}

void makeRootFixture (const juce::File& base, const juce::String& user)
{
    // The base is cleared first, so nothing from an earlier fixture at the same path mixes in.
    base.deleteRecursively ();
    for (auto* folder : { "Shared/Tessaly Music Group/Old.vst3", "Sticky" })
        base.getChildFile (folder).createDirectory ();
    put (base.getChildFile ("Shared/Tessaly Music Group/Old.vst3/old.txt"), "old");
    put (base.getChildFile ("Shared/Tessaly Music Group/gone-a.txt"), "a");
    put (base.getChildFile ("Shared/Tessaly Music Group/gone-b.txt"), "b");
    put (base.getChildFile ("Shared/Tessaly Music Group/keep.txt"), "keep");
    put (base.getChildFile ("Legacy/Tessaly Music Group/Foo.vst3/Contents/x.txt"), "x");
    // Sticky becomes world-writable with the sticky bit set, and Locked.vst3 inside it belongs to
    // root. The user may create items there but may not move or delete root's item. This is what
    // the refused-elevation test needs for an old item that cannot be replaced.
    base.getChildFile ("Sticky/Locked.vst3").createDirectory ();
    ::chmod (base.getChildFile ("Sticky").getFullPathName ().toRawUTF8 (), 01777);
    // The folder is created by root, so the user cannot write to their default VST3 maker folder
    // until rights are granted. The granted test asserts exactly this before its first place.
    defaultVst3Of (user).createDirectory ();
    ::setenv ("TQ_INSTALL_FIXTURE", base.getFullPathName ().toRawUTF8 (), 1);
}

// The user's own folders are the defaults the elevated side computes for the user.
void useHomeOf (const juce::String& user)
{
    ::setenv ("HOME", ("/home/" + user).toRawUTF8 (), 1);
    ::unsetenv ("XDG_DATA_HOME");
}

// Every item below a folder, with its kind, link target or content: what a refused
// operation must leave as it was.
juce::StringArray snapshot (const juce::File& folder, const juce::File& other)
{
    // Both folders are walked recursively without following links, so a link is recorded as a link
    // and not as what it points to.
    juce::StringArray lines;
    for (auto& f : { folder, other })
        for (const auto& item :
            f.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            const auto name = item.getFullPathName ();
            struct stat info
            {
            };
            ::lstat (name.toRawUTF8 (), &info);
            // lstat gives the item's own type. A pipe is listed before any attempt to read it,
            // because opening a FIFO for reading waits for a writer.
            if (S_ISFIFO (info.st_mode))
                lines.add (name + " (pipe)");
            else if (item.isSymbolicLink ())
                lines.add (name + " -> " + item.getLinkedTarget ().getFullPathName ());
            else if (item.isDirectory ())
                lines.add (name + "/");
            else
                lines.add (name + ": " + item.loadFileAsString ());
        }
    // Sorting makes the comparison independent of the order in which the listing returns items.
    lines.sort (false);
    return lines;
}

// An installer whose VST3 folder the user may write, with the fixture's legacy
// folder and one recorded product, "foo", at the given paths.
std::unique_ptr<Installer> installerWithRecord (
    const test::TempFolder& temp, const InstallPaths& folders, const juce::StringArray& paths)
{
    auto installer = std::make_unique<Installer> (
        temp.child ("data").getFullPathName (), folders, juce::String (), juce::String ());
    auto* entry = new juce::DynamicObject ();
    juce::Array<juce::var> recorded;
    for (auto& path : paths)
        recorded.add (path);
    // The record has the shape recordedPaths reads back: an object keyed by product id, whose
    // entry holds a paths array. saveInstalled stores it in the data folder.
    entry->setProperty ("paths", recorded);
    auto* registry = new juce::DynamicObject ();
    registry->setProperty ("foo", entry);
    installer->saveInstalled (registry);
    return installer;
}

juce::StringArray recordedPaths (Installer& installer)
{
    const auto registry = installer.loadInstalled ();
    juce::StringArray paths;
    // A missing key gives a void var whose getArray is null, so a registry without foo yields an
    // empty list.
    if (const auto* recorded = registry["foo"]["paths"].getArray ())
        for (auto& path : *recorded)
            paths.add (path.toString ());
    return paths;
}

CatalogProduct foo ()
{
    CatalogProduct product;
    // This id matches the key that installerWithRecord writes.
    product.id = "foo";
    product.name = "Foo";
    return product;
}

// Runs the test again as the user, with folders only root may change.
std::optional<test::ProcessResult> rerunWithRootFixture (const juce::String& user, const juce::String& name)
{
    // Only root prepares fixtures; any other user gets nullopt and runs the test body itself.
    if (!test::isRoot ())
        return std::nullopt;
    // A random number in the name keeps repeated or parallel runs of the same test apart.
    const auto base = juce::File ("/tmp").getChildFile (
        "tq-install-" + name + "-" + juce::String (juce::Random::getSystemRandom ().nextInt64 ()));
    const juce::File local ("/home/" + user + "/.local");
    // This is checked before the fixture is made. Afterwards only Program Files is removed from a
    // .local that already existed; otherwise all of .local goes.
    const bool hadLocal = local.exists ();
    makeRootFixture (base, user);
    // The rerun child finds the base through TQ_INSTALL_FIXTURE, which makeRootFixture has set, by
    // way of sharedFixture.
    auto result = test::rerunAsUnprivilegedUser (user);
    base.deleteRecursively ();
    (hadLocal ? local.getChildFile ("Program Files") : local).deleteRecursively ();
    ::unsetenv ("TQ_INSTALL_FIXTURE");
    return result;
}
} // namespace

//==============================================================================
TEST (WriteProbe, FolderTheUserMayNotWrite)
{
    // When the rerun as tqtest produces a result, this process only checks its exit code.
    // Otherwise it runs the checks itself as the unprivileged user, since root would pass any
    // permission test.
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    test::TempFolder temp;
    const auto locked = temp.child ("locked");
    locked.createDirectory ();
    ::chmod (locked.getFullPathName ().toRawUTF8 (), 0555);
    // With mode 0555, neither the folder nor a new item in it may be written. The mode is put back
    // afterwards so the temporary folder can be removed.
    EXPECT_FALSE (canWriteTo (locked));
    EXPECT_FALSE (parentWritable (locked.getChildFile ("x.vst3")));
    ::chmod (locked.getFullPathName ().toRawUTF8 (), 0755);
}

TEST (MoveAndPlace, FailedCopyPutsTheOldItemBack)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    // The source can be neither renamed (its folder is read-only) nor copied
    // (one of its files is unreadable).
    test::TempFolder temp;
    const auto source = temp.child ("ro/Foo.vst3");
    put (source.getChildFile ("a.txt"), "a");
    put (source.getChildFile ("secret.bin"), "s");
    ::chmod (source.getChildFile ("secret.bin").getFullPathName ().toRawUTF8 (), 0000);
    ::chmod (temp.child ("ro").getFullPathName ().toRawUTF8 (), 0555);

    const auto target = temp.child ("plugins/Foo.vst3");
    put (target.getChildFile ("old.txt"), "old");

    // Neither rename nor copy works, so placeItem names the parent folder in its error, and the
    // old item must end up back in place.
    EXPECT_EQ (placeItem (source, target),
        "Could not put Foo.vst3 into " + target.getParentDirectory ().getFullPathName () + ".");
    EXPECT_EQ (target.getChildFile ("old.txt").loadFileAsString (), "old");
    EXPECT_FALSE (target.getChildFile ("a.txt").exists ());
    // plugins holds one child, so no partial copy and no aside item is left next to the old one.
    EXPECT_EQ (target.getParentDirectory ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (source.getChildFile ("a.txt").existsAsFile ());

    // moveItem fails the same way and also leaves the old item as it was.
    EXPECT_FALSE (moveItem (source, target));
    EXPECT_EQ (target.getChildFile ("old.txt").loadFileAsString (), "old");

    ::chmod (temp.child ("ro").getFullPathName ().toRawUTF8 (), 0755);
}

TEST (ChildProcessRunner, SentencesForEachOutcome)
{
    // 100 lines of ten characters, then exit code 2: the sentence holds the last
    // 300 characters of the trimmed output.
    juce::String expected;
    // Each line is nine digits plus a newline, 1000 characters in all. trim drops the final
    // newline, leaving 999. The last 300 begin with the newline after 000000069 and end with
    // 000000099.
    for (int i = 0; i < 100; ++i)
        expected << juce::String (i).paddedLeft ('0', 9) << "\n";
    expected = expected.trim ().getLastCharacters (300);
    EXPECT_EQ (
        runProcess (
            { "/bin/sh", "-c", "i=0; while [ $i -lt 100 ]; do printf '%09d\\n' $i; i=$((i+1)); done; exit 2" }, 20000),
        "/bin/sh: " + expected);

    // Exit code 0 gives an empty result even when there is error output.
    EXPECT_EQ (runProcess ({ "/bin/sh", "-c", "echo oops >&2; exit 0" }, 20000), "");
    // Output is trimmed before it goes into the sentence.
    EXPECT_EQ (runProcess ({ "/bin/sh", "-c", "echo '  short  '; exit 1" }, 20000), "/bin/sh: short");
    EXPECT_EQ (runProcess ({ "/nonexistent/tool", "x" }, 20000), "Could not start /nonexistent/tool");
    // Nothing is looked up in PATH: programs are started by their full path.
    EXPECT_EQ (runProcess ({ "no-such-program-tq" }, 20000), "Could not start no-such-program-tq");
    // A bare program name fails even though a shell of that name is on PATH.
    EXPECT_EQ (runProcess ({ "sh", "-c", "exit 0" }, 20000), "Could not start sh");

    // A lot of output is drained while waiting.
    EXPECT_EQ (runProcess ({ "/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' a; echo; exit 3" }, 20000),
        "/bin/sh: " + juce::String::repeatedString ("a", 300));
}

TEST (ChildProcessRunner, StopsAtTheTimeOut)
{
    auto started = juce::Time::getMillisecondCounter ();
    // A 300 ms limit on a 20 s sleep: the result names the program, and finishing in under 5 s
    // shows the child was not waited for until the end.
    EXPECT_EQ (runProcess ({ "/bin/sleep", "20" }, 300), "/bin/sleep took too long");
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 5000u);

    // The child ends but something it started keeps the output open.
    started = juce::Time::getMillisecondCounter ();
    // The shell exits at once, but the backgrounded sleep keeps the output pipe open. The call
    // must still stop near the 300 ms limit, well under 900 ms.
    EXPECT_EQ (runProcess ({ "/bin/sh", "-c", "sleep 1 & exit 0" }, 300), "/bin/sh took too long");
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 900u);
    juce::Thread::sleep (1500); // lets the abandoned reader see the end of the output
}

//==============================================================================
TEST (ElevatedCommand, GrantGivesTheAccountModifyRights)
{
    // The requesting user is the one running the tests; its folders lie in a temporary home.
    test::TempFolder home;
    // HOME and SUDO_UID are saved so they can be put back; SUDO_UID is restored only if it was set
    // before.
    const juce::String saved[] = { juce::SystemStats::getEnvironmentVariable ("HOME", {}),
        juce::SystemStats::getEnvironmentVariable ("SUDO_UID", {}) };
    ::setenv ("HOME", home.path ().getFullPathName ().toRawUTF8 (), 1);
    ::unsetenv ("SUDO_UID");

    const auto folder = home.child (".local/Program Files/Common Files/VST3/Tessaly Music Group");
    const auto user = platform::userName ();
    // The folder does not exist yet; the grant creates it, as the isDirectory check shows.
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-grant", folder.getFullPathName (), user }), "");
    EXPECT_TRUE (folder.isDirectory ());
    const auto acl = aclOf (folder);
    EXPECT_TRUE (acl.contains ("\nuser:" + user + ":rwx")) << acl;
    // Both an access entry and a default entry are required, and the default entry makes items
    // created in the folder later inherit the user's rights.
    EXPECT_TRUE (acl.contains ("\ndefault:user:" + user + ":rwx")) << acl;

    EXPECT_EQ (handleElevatedCommand ({ "--elevated-grant", folder.getFullPathName (), "no-such-user-tq" }), "refused");
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-grant", "relative", user }), "refused");

    ::setenv ("HOME", saved[0].toRawUTF8 (), 1);
    if (saved[1].isNotEmpty ())
        ::setenv ("SUDO_UID", saved[1].toRawUTF8 (), 1);
}

//==============================================================================
namespace
{
// One row of the boundary table: a label for failure messages, the program's arguments, and
// whether the program must exit 0, or exit 1 and change nothing.
struct BoundaryCase
{
    const char* what;
    juce::StringArray arguments;
    bool allowed;
};

// The elevated side through the real program: elevated through "sudo -n" as a
// user it is allowed to, or run directly by an unprivileged user. Either way it
// must refuse what it cannot vouch for and change nothing, and do the rest.
void checkElevatedBoundary (bool elevated)
{
    const auto user = platform::userName ();
    test::TempFolder temp;
    // The user's own applications folder is one of the places, and of the maker's name.
    const auto home = elevated ? juce::File ("/home/" + user) : temp.child ("home");
    const auto local = home.getChildFile (".local");
    // This is recorded so the cleanup at the end removes only what this test created under .local.
    const bool hadLocal = local.exists ();
    const auto programs = local.getChildFile ("share/Programs");
    const auto apps = programs.getChildFile ("Tessaly Music Group");
    apps.createDirectory ();

    const auto maker = temp.child ("VST3/Tessaly Music Group");
    put (maker.getChildFile ("keep.txt"), "keep");
    put (temp.child ("VST3/keep.txt"), "keep");
    put (temp.child ("src/Foo.vst3/Contents/x.txt"), "x");
    put (temp.child ("src/readme.txt"), "r");
    // The copy of App is later checked to have lost the bit set below.
    put (temp.child ("src/App/app.bin"), "a");
    ::chmod (temp.child ("src/App/app.bin").getFullPathName ().toRawUTF8 (), 04755); // set-user-id by its owner
    // Each of these bundles carries one thing the copy must refuse: Piped.vst3 holds a FIFO, and
    // Linked.vst3 a link to a system file.
    put (temp.child ("src/Piped.vst3/Contents/x.txt"), "x");
    ::mkfifo (temp.child ("src/Piped.vst3/Contents/pipe").getFullPathName ().toRawUTF8 (), 0644);
    put (temp.child ("src/Linked.vst3/Contents/x.txt"), "x");
    juce::File ("/etc/hostname").createSymbolicLink (temp.child ("src/Linked.vst3/Contents/secret"), true);
    put (temp.child ("elsewhere/keep.txt"), "keep");
    // link is a second path to VST3, so a target through it reaches the maker's folder by way of a
    // link.
    temp.child ("VST3").createSymbolicLink (temp.child ("link"), true);
    temp.child ("CLAP").createDirectory ();
    // The CLAP maker folder is itself a link to elsewhere, and alias.vst3 in the real maker folder
    // is a link to a file outside it.
    temp.child ("elsewhere").createSymbolicLink (temp.child ("CLAP/Tessaly Music Group"), true);
    temp.child ("VST3/keep.txt").createSymbolicLink (maker.getChildFile ("alias.vst3"), true);

    auto path = [&] (const char* relative) { return temp.child (relative).getFullPathName (); };
    const auto makerPath = maker.getFullPathName ();
    // Every refused row comes before the allowed ones. The last allowed row deletes the maker's
    // keep.txt, which the "one refused path of two" row needs to be present.
    const BoundaryCase cases[] = {
        { "outside the roots", { "--elevated-copy", path ("src/Foo.vst3"), path ("plugins/Foo.vst3") }, false },
        { "a parent step", { "--elevated-delete", makerPath + "/../keep.txt" }, false },
        { "a link along the path",
            { "--elevated-copy", path ("src/Foo.vst3"), path ("link/Tessaly Music Group/Foo.vst3") }, false },
        { "a link of the maker's name", { "--elevated-delete", path ("CLAP/Tessaly Music Group/keep.txt") }, false },
        { "the item a link", { "--elevated-delete", makerPath + "/alias.vst3" }, false },
        { "a link inside the bundle", { "--elevated-copy", path ("src/Linked.vst3"), makerPath + "/Linked.vst3" },
            false },
        { "not a plug-in", { "--elevated-copy", path ("src/readme.txt"), makerPath + "/readme.txt" }, false },
        { "a pipe inside the bundle", { "--elevated-copy", path ("src/Piped.vst3"), makerPath + "/Piped.vst3" },
            false },
        { "a file the user may not read", { "--elevated-copy", "/etc/shadow", makerPath + "/shadow.clap" }, false },
        { "a group account", { "--elevated-grant", apps.getFullPathName (), "users" }, false },
        { "another user", { "--elevated-grant", apps.getFullPathName (), "root" }, false },
        { "a folder not the maker's", { "--elevated-grant", programs.getChildFile ("Other").getFullPathName (), user },
            false },
        { "the maker's name out of place", { "--elevated-grant", makerPath, user }, false },
        { "a tab in a path", { "--elevated-delete", makerPath + "/keep.txt\t" + makerPath }, false },
        { "a line break in a path", { "--elevated-delete", makerPath + "\n/keep.txt" }, false },
        { "one refused path of two",
            { "--elevated-delete", makerPath + "/keep.txt", "--elevated-delete", path ("VST3/keep.txt") }, false },
        { "a relative path", { "--elevated-delete", "VST3/Tessaly Music Group/keep.txt" }, false },

        { "a missing item", { "--elevated-delete", makerPath + "/never there" }, true },
        { "a plug-in into the maker's folder", { "--elevated-copy", path ("src/Foo.vst3"), makerPath + "/Foo.vst3" },
            true },
        { "an application", { "--elevated-copy", path ("src/App"), apps.getChildFile ("App").getFullPathName () },
            true },
        { "rights on the user's own maker folder", { "--elevated-grant", apps.getFullPathName (), user }, true },
        { "an item in the maker's folder", { "--elevated-delete", makerPath + "/keep.txt" }, true },
    };

    auto run = [&] (const juce::StringArray& arguments)
    {
        juce::StringArray command;
        // With -n, sudo fails instead of asking for a password, and -- stops sudo from reading the
        // program's arguments as its own options.
        if (elevated)
            command = { platform::systemProgram ("sudo").getFullPathName (), "-n", "--" };
        command.add (test::programFile ().getFullPathName ());
        command.addArray (arguments);
        return test::runProcess (command, { { "HOME", home.getFullPathName () } }, 60000);
    };

    for (auto& c : cases)
    {
        // Not the whole home: other tests run as the same user at the same time.
        const auto before = snapshot (temp.path (), programs);
        const auto result = run (c.arguments);
        // Allowed rows must exit 0 and refused rows 1. Only refused rows are compared with the
        // snapshot, because allowed rows change things on purpose.
        EXPECT_EQ (result.exitCode, c.allowed ? 0 : 1) << c.what << "\n" << result.output;
        if (!c.allowed)
        {
            EXPECT_EQ (snapshot (temp.path (), programs), before) << c.what;
        }
    }
    // The allowed rows leave their traces: the plug-in and the application are copied, keep.txt is
    // deleted, and the user has rights on the applications folder.
    EXPECT_EQ (maker.getChildFile ("Foo.vst3/Contents/x.txt").loadFileAsString (), "x");
    EXPECT_EQ (apps.getChildFile ("App/app.bin").loadFileAsString (), "a");
    struct stat copied
    {
    };
    // 04755 & 07705 would give 04705. Expecting 0705 requires the set-user-id bit to be cleared
    // while owner and others keep their bits; the group bits are masked out.
    ASSERT_EQ (::stat (apps.getChildFile ("App/app.bin").getFullPathName ().toRawUTF8 (), &copied), 0);
    // Still a program, but never set-user-id (the group bits show the grant's access list).
    EXPECT_EQ (copied.st_mode & 07705, 0705u);
    EXPECT_FALSE (maker.getChildFile ("keep.txt").exists ());
    EXPECT_TRUE (aclOf (apps).contains ("\nuser:" + user + ":rwx")) << aclOf (apps);

    // What root put into the user's home goes the same way.
    EXPECT_EQ (run ({ "--elevated-delete", apps.getChildFile ("App").getFullPathName () }).exitCode, 0);
    (hadLocal ? programs : local).deleteRecursively ();
}
} // namespace

TEST (ElevatedBoundary, ElevatedThroughSudo)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqelev"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    // tqelev is the user whom sudo lets run the program as root; in any other process that reaches
    // this point, the test skips.
    if (platform::userName () != "tqelev")
        GTEST_SKIP () << "runs as tqelev, whom sudo lets run the program as root";
    checkElevatedBoundary (true);
}

TEST (ElevatedBoundary, RunByAnUnprivilegedUser)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    // Without elevation, the same table must hold through the program's own checks alone.
    checkElevatedBoundary (false);
}

//==============================================================================
// As a user whose elevation is granted ("sudo -n" allowed).
TEST (Elevation, GrantedElevationDoesTheWork)
{
    // Root builds the fixture and reruns the test as tqelev, whose sudo -n is allowed.
    if (auto rerun = rerunWithRootFixture ("tqelev", "granted"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    const auto fixture = sharedFixture ();
    if (platform::userName () != "tqelev" || !fixture.isDirectory ())
        GTEST_SKIP () << "needs root to prepare folders, then runs as tqelev";
    useHomeOf ("tqelev");

    test::TempFolder temp;
    const auto shared = fixture.getChildFile ("Shared/Tessaly Music Group");
    const auto maker = defaultVst3Of ("tqelev");
    InstallPaths folders;
    folders.vst3 = maker.getFullPathName ();
    folders.scanFolders = { shared.getFullPathName () };
    // The current install folders limit where elevation is asked for. The Sticky case below lies
    // outside them and gets an error.
    setCurrentInstallFolders (folders);
    ASSERT_FALSE (canWriteTo (shared));

    // Not a folder rights are given on: one elevated copy replaces the old item.
    const auto source = temp.child ("x/Old.vst3");
    put (source.getChildFile ("new.txt"), "new");
    // shared belongs to root and cannot be written, so the item goes in through one elevated copy.
    // The folder stays unwritable, because no rights are granted on it.
    EXPECT_EQ (placeItem (source, shared.getChildFile ("Old.vst3")), "");
    EXPECT_EQ (shared.getChildFile ("Old.vst3/new.txt").loadFileAsString (), "new");
    EXPECT_FALSE (shared.getChildFile ("Old.vst3/old.txt").exists ());
    EXPECT_TRUE (source.exists ()); // an elevated copy leaves the source
    EXPECT_FALSE (canWriteTo (shared));
    EXPECT_FALSE (grantFolderAccess (shared));

    // Deletions, one item and many at once.
    EXPECT_TRUE (deleteItem (shared.getChildFile ("Old.vst3")));
    EXPECT_FALSE (shared.getChildFile ("Old.vst3").exists ());
    // Both paths are deleted in one call; keep.txt is not listed, so it stays.
    EXPECT_EQ (deletePathsElevated ({ shared.getChildFile ("gone-a.txt").getFullPathName (),
                   shared.getChildFile ("gone-b.txt").getFullPathName () }),
        "");
    EXPECT_FALSE (shared.getChildFile ("gone-a.txt").exists ());
    EXPECT_FALSE (shared.getChildFile ("gone-b.txt").exists ());
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());

    // Outside the install folders nothing is asked for.
    EXPECT_NE (deletePathsElevated ({ fixture.getChildFile ("Sticky/Locked.vst3").getFullPathName () }), "");
    EXPECT_TRUE (fixture.getChildFile ("Sticky/Locked.vst3").exists ());

    // The user's own maker folder: rights are granted once, then the item moves in directly.
    ASSERT_FALSE (canWriteTo (maker));
    const auto bundle = temp.child ("y/Foo.vst3");
    put (bundle.getChildFile ("Contents/x.txt"), "x");
    // Here the maker folder is the user's default one. The bundle is moved rather than copied, so
    // the source is gone, unlike the elevated copy above.
    EXPECT_EQ (placeItem (bundle, maker.getChildFile ("Foo.vst3")), "");
    EXPECT_TRUE (maker.getChildFile ("Foo.vst3/Contents/x.txt").existsAsFile ());
    EXPECT_FALSE (bundle.exists ());
    EXPECT_TRUE (canWriteTo (maker));
    EXPECT_FALSE (grantFolderAccess (maker)); // asked once per run

    // Relocation out of a folder the user cannot write: copied, then the old copy
    // deleted through the elevated instance.
    folders.vst3 = temp.child ("VST3/Tessaly Music Group").getFullPathName ();
    folders.legacyFolders = { fixture.getChildFile ("Legacy/Tessaly Music Group").getFullPathName () };
    const auto old = fixture.getChildFile ("Legacy/Tessaly Music Group/Foo.vst3");
    auto installer = installerWithRecord (temp, folders, { old.getFullPathName () });
    setCurrentInstallFolders (folders);
    EXPECT_EQ (installer->relocateInstalled (foo ()), "");
    EXPECT_FALSE (old.exists ());
    EXPECT_TRUE (temp.child ("VST3/Tessaly Music Group/Foo.vst3/Contents/x.txt").existsAsFile ());
    EXPECT_EQ (recordedPaths (*installer),
        juce::StringArray { temp.child ("VST3/Tessaly Music Group/Foo.vst3").getFullPathName () });
}

// As a user whose elevation is refused.
TEST (Elevation, RefusedElevationChangesNothing)
{
    // The same fixture, run as tqtest, whom sudo -n refuses.
    if (auto rerun = rerunWithRootFixture ("tqtest", "refused"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    const auto fixture = sharedFixture ();
    if (platform::userName () != "tqtest" || !fixture.isDirectory ())
        GTEST_SKIP () << "needs root to prepare folders, then runs as tqtest";
    useHomeOf ("tqtest");

    test::TempFolder temp;
    const auto shared = fixture.getChildFile ("Shared/Tessaly Music Group");
    const auto maker = defaultVst3Of ("tqtest");
    InstallPaths folders;
    folders.vst3 = maker.getFullPathName ();
    folders.scanFolders = { shared.getFullPathName () };
    setCurrentInstallFolders (folders);
    EXPECT_FALSE (canWriteTo (shared));
    EXPECT_TRUE (canWriteTo (temp.path ()));

    // Refusal must come back quickly, well under 20 s, because sudo -n does not wait for a
    // password.
    const auto started = juce::Time::getMillisecondCounter ();
    EXPECT_FALSE (runSelfElevated ({ "--elevated-delete", shared.getChildFile ("keep.txt").getFullPathName () }));
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 20000u);
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());

    // This is the sentence placeItem appends after the target folder when elevation was refused.
    const auto rightsRefused
        = ". Windows did not give Tessaly Quillon the rights to write there (the question answered with No?)."
          " Try again, or choose another folder under FOLDERS.";
    const auto source = temp.child ("New.vst3");
    put (source.getChildFile ("n.txt"), "n");
    EXPECT_EQ (placeItem (source, shared.getChildFile ("New.vst3")),
        "Could not put New.vst3 into " + shared.getFullPathName () + rightsRefused);
    // The refused place leaves the source where it was and creates nothing in shared.
    EXPECT_TRUE (source.getChildFile ("n.txt").existsAsFile ());
    EXPECT_FALSE (shared.getChildFile ("New.vst3").exists ());

    EXPECT_FALSE (deleteItem (shared.getChildFile ("keep.txt")));
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());
    // deleteItem returns false and deletePathsElevated returns a non-empty message; in both cases
    // keep.txt stays.
    EXPECT_NE (deletePathsElevated ({ shared.getChildFile ("keep.txt").getFullPathName () }), "");
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());

    EXPECT_FALSE (grantFolderAccess (maker));
    EXPECT_FALSE (grantFolderAccess (maker)); // answered at once the second time

    // A writable folder whose old item cannot be moved: the old one stays, the source too.
    const auto sticky = fixture.getChildFile ("Sticky");
    // Sticky is writable by everyone, but its sticky bit stops the user from moving root's
    // Locked.vst3 aside. The replacement is therefore refused before anything moves.
    ASSERT_TRUE (canWriteTo (sticky));
    const auto replacement = temp.child ("Locked.vst3");
    put (replacement.getChildFile ("n.txt"), "n");
    EXPECT_EQ (placeItem (replacement, sticky.getChildFile ("Locked.vst3")),
        "The old Locked.vst3 could not be replaced. Is a DAW open that uses it? Close it and try again.");
    EXPECT_TRUE (replacement.getChildFile ("n.txt").existsAsFile ());
    EXPECT_TRUE (sticky.getChildFile ("Locked.vst3").isDirectory ());

    // Relocation whose old copy cannot be deleted says so.
    folders.vst3 = temp.child ("VST3/Tessaly Music Group").getFullPathName ();
    folders.legacyFolders = { fixture.getChildFile ("Legacy/Tessaly Music Group").getFullPathName () };
    const auto old = fixture.getChildFile ("Legacy/Tessaly Music Group/Foo.vst3");
    auto installer = installerWithRecord (temp, folders, { old.getFullPathName () });
    setCurrentInstallFolders (folders);
    // The move succeeds into the writable new folder and the record is updated. The old copy in
    // root's legacy folder stays, and the message reports it.
    EXPECT_EQ (installer->relocateInstalled (foo ()),
        "Moved, but an old copy is still in " + old.getParentDirectory ().getFullPathName ()
            + " (the permission not given?) - your DAW sees it twice. Delete it there.");
    EXPECT_TRUE (old.exists ());
    EXPECT_TRUE (temp.child ("VST3/Tessaly Music Group/Foo.vst3/Contents/x.txt").existsAsFile ());
    EXPECT_EQ (recordedPaths (*installer),
        juce::StringArray { temp.child ("VST3/Tessaly Music Group/Foo.vst3").getFullPathName () });

    // Outside the install folders the elevated instance is not even asked.
    setCurrentInstallFolders ({});
    // With no install folders set, the outcome is the same sentence, reached without asking for
    // elevation.
    EXPECT_EQ (placeItem (source, shared.getChildFile ("New.vst3")),
        "Could not put New.vst3 into " + shared.getFullPathName () + rightsRefused);
}

TEST (MoveAndPlace, AnOldItemThatCannotBeDeletedIsReportedAndGoesNextTime)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    // The old bundle can be moved aside, but a folder inside it keeps its file.
    test::TempFolder temp;
    const auto folder = temp.child ("VST3/Tessaly Music Group");
    const auto target = folder.getChildFile ("Foo.vst3");
    put (target.getChildFile ("Contents/Resources/old.txt"), "old");
    // With Resources at mode 0555, Foo.vst3 can still be renamed inside the writable maker folder,
    // but old.txt cannot be removed. Deleting the old bundle therefore fails after the new one is
    // in place.
    const auto stuck = target.getChildFile ("Contents/Resources");
    ::chmod (stuck.getFullPathName ().toRawUTF8 (), 0555);

    put (temp.child ("new/Foo.vst3/new.txt"), "new");
    EXPECT_EQ (placeItem (temp.child ("new/Foo.vst3"), target),
        "Installed, but an old copy is still in " + folder.getFullPathName ()
            + " (the permission not given?) - your DAW sees it twice. Press REINSTALL and allow it, or delete it "
              "there.");
    EXPECT_EQ (target.getChildFile ("new.txt").loadFileAsString (), "new");
    // The old bundle waits under this hidden name. Its inner folder is made writable again so that
    // the next operation can remove it.
    const auto aside = folder.getChildFile (".Foo.vst3.replaced");
    ASSERT_TRUE (aside.isDirectory ());
    ::chmod (aside.getChildFile ("Contents/Resources").getFullPathName ().toRawUTF8 (), 0755);

    // The next operation in that folder takes it away.
    put (temp.child ("Bar.clap"), "bar");
    // Placing an unrelated item in the same folder first clears the leftover aside entry.
    EXPECT_EQ (placeItem (temp.child ("Bar.clap"), folder.getChildFile ("Bar.clap")), "");
    EXPECT_FALSE (aside.exists ());
    EXPECT_TRUE (target.getChildFile ("new.txt").existsAsFile ());
}

TEST (Relocation, AFailureLeavesTheLaterItemsInPlace)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    if (platform::userName () != "tqtest")
        GTEST_SKIP () << "runs as tqtest, whose elevation is refused";

    // The VST3 folder lies below a folder the user cannot write; CLAP is writable.
    test::TempFolder temp;
    temp.child ("ro").createDirectory ();
    ::chmod (temp.child ("ro").getFullPathName ().toRawUTF8 (), 0555);
    InstallPaths folders;
    folders.vst3 = temp.child ("ro/VST3").getFullPathName ();
    folders.clap = temp.child ("CLAP").getFullPathName ();
    folders.legacyFolders = { temp.child ("legacy").getFullPathName () };

    const juce::StringArray items { temp.child ("legacy/A.clap").getFullPathName (),
        temp.child ("legacy/B.vst3").getFullPathName (), temp.child ("legacy/C.clap").getFullPathName () };
    for (auto& item : items)
        put (juce::File (item), "i");

    auto installer = installerWithRecord (temp, folders, items);
    // Items are relocated in order: A.clap moves to CLAP, B.vst3 fails, and C.clap is never tried.
    EXPECT_EQ (installer->relocateInstalled (foo ()),
        "Could not put B.vst3 into " + folders.vst3
            + "."
              " Windows did not give Tessaly Quillon the rights to write there (the question answered with No?)."
              " Try again, or choose another folder under FOLDERS.");
    // Only A's recorded path changes; B and C keep their legacy paths, matching the files on disk.
    EXPECT_EQ (recordedPaths (*installer),
        (juce::StringArray { temp.child ("CLAP/A.clap").getFullPathName (), items[1], items[2] }));
    EXPECT_TRUE (temp.child ("CLAP/A.clap").existsAsFile ());
    EXPECT_TRUE (juce::File (items[1]).existsAsFile ());
    EXPECT_TRUE (juce::File (items[2]).existsAsFile ());
    ::chmod (temp.child ("ro").getFullPathName ().toRawUTF8 (), 0755);
}
