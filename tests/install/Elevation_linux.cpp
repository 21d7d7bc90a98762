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
juce::String aclOf (const juce::File& file)
{
    return test::runProcess ({ "getfacl", "-p", file.getFullPathName () }).output;
}

// Points at folders made by root for a test that runs again as another user.
juce::File sharedFixture ()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("TQ_INSTALL_FIXTURE", {}));
}

void makeRootFixture (const juce::File& base)
{
    base.deleteRecursively ();
    for (auto* folder : { "VST3/Tessaly Music Group", "Shared/Old.vst3", "Sticky" })
        base.getChildFile (folder).createDirectory ();
    put (base.getChildFile ("Shared/Old.vst3/old.txt"), "old");
    put (base.getChildFile ("Shared/gone-a.txt"), "a");
    put (base.getChildFile ("Shared/gone-b.txt"), "b");
    put (base.getChildFile ("Shared/keep.txt"), "keep");
    put (base.getChildFile ("Legacy/Foo.vst3/Contents/x.txt"), "x");
    base.getChildFile ("Sticky/Locked.vst3").createDirectory ();
    ::chmod (base.getChildFile ("Sticky").getFullPathName ().toRawUTF8 (), 01777);
    ::setenv ("TQ_INSTALL_FIXTURE", base.getFullPathName ().toRawUTF8 (), 1);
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
    if (const auto* recorded = registry["foo"]["paths"].getArray ())
        for (auto& path : *recorded)
            paths.add (path.toString ());
    return paths;
}

CatalogProduct foo ()
{
    CatalogProduct product;
    product.id = "foo";
    product.name = "Foo";
    return product;
}

// Runs the test again as the user, with folders only root may change.
std::optional<test::ProcessResult> rerunWithRootFixture (const juce::String& user, const juce::String& name)
{
    if (!test::isRoot ())
        return std::nullopt;
    const auto base = juce::File ("/tmp").getChildFile (
        "tq-install-" + name + "-" + juce::String (juce::Random::getSystemRandom ().nextInt64 ()));
    makeRootFixture (base);
    auto result = test::rerunAsUnprivilegedUser (user);
    base.deleteRecursively ();
    ::unsetenv ("TQ_INSTALL_FIXTURE");
    return result;
}
} // namespace

//==============================================================================
TEST (WriteProbe, FolderTheUserMayNotWrite)
{
    if (auto rerun = test::rerunAsUnprivilegedUser ("tqtest"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }

    test::TempFolder temp;
    const auto locked = temp.child ("locked");
    locked.createDirectory ();
    ::chmod (locked.getFullPathName ().toRawUTF8 (), 0555);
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

    EXPECT_EQ (placeItem (source, target),
        "Could not put Foo.vst3 into " + target.getParentDirectory ().getFullPathName () + ".");
    EXPECT_EQ (target.getChildFile ("old.txt").loadFileAsString (), "old");
    EXPECT_FALSE (target.getChildFile ("a.txt").exists ());
    EXPECT_EQ (target.getParentDirectory ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (source.getChildFile ("a.txt").existsAsFile ());

    EXPECT_FALSE (moveItem (source, target));
    EXPECT_EQ (target.getChildFile ("old.txt").loadFileAsString (), "old");

    ::chmod (temp.child ("ro").getFullPathName ().toRawUTF8 (), 0755);
}

TEST (ChildProcessRunner, SentencesForEachOutcome)
{
    // 100 lines of ten characters, then exit code 2: the sentence holds the last
    // 300 characters of the trimmed output.
    juce::String expected;
    for (int i = 0; i < 100; ++i)
        expected << juce::String (i).paddedLeft ('0', 9) << "\n";
    expected = expected.trim ().getLastCharacters (300);
    EXPECT_EQ (
        runProcess (
            { "sh", "-c", "i=0; while [ $i -lt 100 ]; do printf '%09d\\n' $i; i=$((i+1)); done; exit 2" }, 20000),
        "sh: " + expected);

    EXPECT_EQ (runProcess ({ "sh", "-c", "echo oops >&2; exit 0" }, 20000), "");
    EXPECT_EQ (runProcess ({ "sh", "-c", "echo '  short  '; exit 1" }, 20000), "sh: short");
    EXPECT_EQ (runProcess ({ "/nonexistent/tool", "x" }, 20000), "Could not start /nonexistent/tool");
    EXPECT_EQ (runProcess ({ "no-such-program-tq" }, 20000), "Could not start no-such-program-tq");

    // A lot of output is drained while waiting.
    EXPECT_EQ (runProcess ({ "sh", "-c", "head -c 300000 /dev/zero | tr '\\0' a; echo; exit 3" }, 20000),
        "sh: " + juce::String::repeatedString ("a", 300));
}

TEST (ChildProcessRunner, StopsAtTheTimeOut)
{
    auto started = juce::Time::getMillisecondCounter ();
    EXPECT_EQ (runProcess ({ "sleep", "20" }, 300), "sleep took too long");
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 5000u);

    // The child ends but something it started keeps the output open.
    started = juce::Time::getMillisecondCounter ();
    EXPECT_EQ (runProcess ({ "sh", "-c", "sleep 1 & exit 0" }, 300), "sh took too long");
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 900u);
    juce::Thread::sleep (1500); // lets the abandoned reader see the end of the output
}

//==============================================================================
TEST (ElevatedCommand, GrantGivesTheAccountModifyRights)
{
    test::TempFolder temp;
    const auto folder = temp.child ("Tessaly Music Group/sub");
    const auto user = platform::userName ();
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-grant", folder.getFullPathName (), user }), "");
    EXPECT_TRUE (folder.isDirectory ());
    const auto acl = aclOf (folder);
    EXPECT_TRUE (acl.contains ("\nuser:" + user + ":rwx")) << acl;
    EXPECT_TRUE (acl.contains ("\ndefault:user:" + user + ":rwx")) << acl;

    const auto word = platform::grantCommand (folder, user)[0];
    EXPECT_TRUE (handleElevatedCommand ({ "--elevated-grant", folder.getFullPathName (), "no-such-user-tq" })
                     .startsWith (word + " "));
    EXPECT_EQ (handleElevatedCommand ({ "--elevated-grant", "relative", user }), word);
}

TEST (ElevatedCommand, ThroughTheProgram)
{
    test::TempFolder temp;
    const auto program = test::programFile ().getFullPathName ();
    const auto missing = temp.child ("missing").getFullPathName ();

    auto deletion = test::runProcess ({ program, "--elevated-delete", missing }, {}, 60000);
    EXPECT_EQ (deletion.exitCode, 0) << deletion.output;

    auto copy
        = test::runProcess ({ program, "--elevated-copy", missing, temp.child ("t").getFullPathName () }, {}, 60000);
    EXPECT_EQ (copy.exitCode, 1) << copy.output;

    put (temp.child ("src.txt"), "s");
    copy = test::runProcess ({ program, "--elevated-copy", temp.child ("src.txt").getFullPathName (),
                                 temp.child ("dst/src.txt").getFullPathName () },
        {}, 60000);
    EXPECT_EQ (copy.exitCode, 0) << copy.output;
    EXPECT_EQ (temp.child ("dst/src.txt").loadFileAsString (), "s");
}

//==============================================================================
// As a user whose elevation is granted ("sudo -n" allowed).
TEST (Elevation, GrantedElevationDoesTheWork)
{
    if (auto rerun = rerunWithRootFixture ("tqelev", "granted"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    const auto fixture = sharedFixture ();
    if (platform::userName () != "tqelev" || !fixture.isDirectory ())
        GTEST_SKIP () << "needs root to prepare folders, then runs as tqelev";

    test::TempFolder temp;
    const auto shared = fixture.getChildFile ("Shared");
    ASSERT_FALSE (canWriteTo (shared));

    // Not the maker's folder: no rights are asked for; one elevated copy replaces the old item.
    const auto source = temp.child ("x/Old.vst3");
    put (source.getChildFile ("new.txt"), "new");
    EXPECT_EQ (placeItem (source, shared.getChildFile ("Old.vst3")), "");
    EXPECT_EQ (shared.getChildFile ("Old.vst3/new.txt").loadFileAsString (), "new");
    EXPECT_FALSE (shared.getChildFile ("Old.vst3/old.txt").exists ());
    EXPECT_TRUE (source.exists ()); // an elevated copy leaves the source
    EXPECT_FALSE (canWriteTo (shared));
    EXPECT_FALSE (grantFolderAccess (shared));

    // Deletions, one item and many at once.
    EXPECT_TRUE (deleteItem (shared.getChildFile ("Old.vst3")));
    EXPECT_FALSE (shared.getChildFile ("Old.vst3").exists ());
    EXPECT_EQ (deletePathsElevated ({ shared.getChildFile ("gone-a.txt").getFullPathName (),
                   shared.getChildFile ("gone-b.txt").getFullPathName () }),
        "");
    EXPECT_FALSE (shared.getChildFile ("gone-a.txt").exists ());
    EXPECT_FALSE (shared.getChildFile ("gone-b.txt").exists ());
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());

    // The maker's folder: rights are granted once, then the item moves in directly.
    const auto maker = fixture.getChildFile ("VST3/Tessaly Music Group");
    ASSERT_FALSE (canWriteTo (maker));
    const auto bundle = temp.child ("y/Foo.vst3");
    put (bundle.getChildFile ("Contents/x.txt"), "x");
    EXPECT_EQ (placeItem (bundle, maker.getChildFile ("Foo.vst3")), "");
    EXPECT_TRUE (maker.getChildFile ("Foo.vst3/Contents/x.txt").existsAsFile ());
    EXPECT_FALSE (bundle.exists ());
    EXPECT_TRUE (canWriteTo (maker));
    EXPECT_FALSE (grantFolderAccess (maker)); // asked once per run

    // Relocation out of a folder the user cannot write: copied, then the old copy
    // deleted through the elevated instance.
    InstallPaths folders;
    folders.vst3 = temp.child ("VST3/Tessaly Music Group").getFullPathName ();
    folders.legacyFolders = { fixture.getChildFile ("Legacy").getFullPathName () };
    const auto old = fixture.getChildFile ("Legacy/Foo.vst3");
    auto installer = installerWithRecord (temp, folders, { old.getFullPathName () });
    EXPECT_EQ (installer->relocateInstalled (foo ()), "");
    EXPECT_FALSE (old.exists ());
    EXPECT_TRUE (temp.child ("VST3/Tessaly Music Group/Foo.vst3/Contents/x.txt").existsAsFile ());
    EXPECT_EQ (recordedPaths (*installer),
        juce::StringArray { temp.child ("VST3/Tessaly Music Group/Foo.vst3").getFullPathName () });
}

// As a user whose elevation is refused.
TEST (Elevation, RefusedElevationChangesNothing)
{
    if (auto rerun = rerunWithRootFixture ("tqtest", "refused"))
    {
        EXPECT_EQ (rerun->exitCode, 0) << rerun->output;
        return;
    }
    const auto fixture = sharedFixture ();
    if (platform::userName () != "tqtest" || !fixture.isDirectory ())
        GTEST_SKIP () << "needs root to prepare folders, then runs as tqtest";

    test::TempFolder temp;
    const auto shared = fixture.getChildFile ("Shared");
    EXPECT_FALSE (canWriteTo (shared));
    EXPECT_TRUE (canWriteTo (temp.path ()));

    const auto started = juce::Time::getMillisecondCounter ();
    EXPECT_FALSE (runSelfElevated ({ "--elevated-delete", shared.getChildFile ("keep.txt").getFullPathName () }));
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 20000u);
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());

    const auto source = temp.child ("New.vst3");
    put (source.getChildFile ("n.txt"), "n");
    EXPECT_EQ (placeItem (source, shared.getChildFile ("New.vst3")),
        "Could not put New.vst3 into " + shared.getFullPathName ()
            + "."
              " Windows did not give Tessaly Quillon the rights to write there (the question answered with No?)."
              " Try again, or choose another folder under FOLDERS.");
    EXPECT_TRUE (source.getChildFile ("n.txt").existsAsFile ());
    EXPECT_FALSE (shared.getChildFile ("New.vst3").exists ());

    EXPECT_FALSE (deleteItem (shared.getChildFile ("keep.txt")));
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());
    EXPECT_NE (deletePathsElevated ({ shared.getChildFile ("keep.txt").getFullPathName () }), "");
    EXPECT_TRUE (shared.getChildFile ("keep.txt").exists ());

    const auto maker = fixture.getChildFile ("VST3/Tessaly Music Group");
    EXPECT_FALSE (grantFolderAccess (maker));
    EXPECT_FALSE (grantFolderAccess (maker)); // answered at once the second time

    // A writable folder whose old item cannot be moved: the old one stays, the source too.
    const auto sticky = fixture.getChildFile ("Sticky");
    ASSERT_TRUE (canWriteTo (sticky));
    const auto replacement = temp.child ("Locked.vst3");
    put (replacement.getChildFile ("n.txt"), "n");
    EXPECT_EQ (placeItem (replacement, sticky.getChildFile ("Locked.vst3")),
        "The old Locked.vst3 could not be replaced. Is a DAW open that uses it? Close it and try again.");
    EXPECT_TRUE (replacement.getChildFile ("n.txt").existsAsFile ());
    EXPECT_TRUE (sticky.getChildFile ("Locked.vst3").isDirectory ());

    // Relocation whose old copy cannot be deleted says so.
    InstallPaths folders;
    folders.vst3 = temp.child ("VST3/Tessaly Music Group").getFullPathName ();
    folders.legacyFolders = { fixture.getChildFile ("Legacy").getFullPathName () };
    const auto old = fixture.getChildFile ("Legacy/Foo.vst3");
    auto installer = installerWithRecord (temp, folders, { old.getFullPathName () });
    EXPECT_EQ (installer->relocateInstalled (foo ()),
        "Moved, but an old copy is still in " + old.getParentDirectory ().getFullPathName ()
            + " (the permission not given?) - your DAW sees it twice. Delete it there.");
    EXPECT_TRUE (old.exists ());
    EXPECT_TRUE (temp.child ("VST3/Tessaly Music Group/Foo.vst3/Contents/x.txt").existsAsFile ());
    EXPECT_EQ (recordedPaths (*installer),
        juce::StringArray { temp.child ("VST3/Tessaly Music Group/Foo.vst3").getFullPathName () });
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
    EXPECT_EQ (installer->relocateInstalled (foo ()),
        "Could not put B.vst3 into " + folders.vst3
            + "."
              " Windows did not give Tessaly Quillon the rights to write there (the question answered with No?)."
              " Try again, or choose another folder under FOLDERS.");
    EXPECT_EQ (recordedPaths (*installer),
        (juce::StringArray { temp.child ("CLAP/A.clap").getFullPathName (), items[1], items[2] }));
    EXPECT_TRUE (temp.child ("CLAP/A.clap").existsAsFile ());
    EXPECT_TRUE (juce::File (items[1]).existsAsFile ());
    EXPECT_TRUE (juce::File (items[2]).existsAsFile ());
    ::chmod (temp.child ("ro").getFullPathName ().toRawUTF8 (), 0755);
}
