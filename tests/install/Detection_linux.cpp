/*
 * Tests bundle detection on Linux against real bundle folders, and tests a registry write that
 * fails. Copies of other makers' system LV2 bundles must be rejected by isMakerBundle, while one
 * renamed copy marked with the maker's name is found by Installer::detectInstalled. findBundles
 * must not descend into a linked folder. readBundleMetadata must skip a FIFO and links but still
 * read a regular manifest. The last test lowers the file size limit so writeJsonFile fails part
 * way, then checks that the old registry is kept.
 */
#include "install/Installer.h"
#include "platform/JsonFile.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace t0rv4;
using test::put;

namespace
{
CatalogProduct product (const juce::String& id, const juce::String& name)
{
    CatalogProduct p;
    p.id = id;
    p.name = name;
    return p;
}
} // namespace

// Plug-in bundles of other makers, as Debian's swh-lv2 and mda-lv2 install them.
TEST (DetectionOnRealBundles, OtherMakersBundlesAreNotTheMakers)
{
    const juce::File system ("/usr/lib/lv2");
    // The test needs real bundles from other makers, so it skips rather than fails when any of the
    // three is missing.
    const juce::StringArray names { "mda.lv2", "amp-swh.lv2", "gverb-swh.lv2" };
    for (auto& name : names)
        if (!system.getChildFile (name).isDirectory ())
            GTEST_SKIP () << "install swh-lv2 and mda-lv2 for this test";

    test::TempFolder temp;
    for (auto& name : names)
        ASSERT_TRUE (system.getChildFile (name).copyDirectoryTo (temp.child ("LV2/" + name)));

    for (auto& name : names)
    {
        const auto bundle = temp.child ("LV2/" + name);
        const auto metadata = readBundleMetadata (bundle);
        EXPECT_TRUE (metadata.contains ("lv2")) << name;
        EXPECT_FALSE (isMakerBundle (metadata)) << name;
        EXPECT_LT (bundleVersion (bundle).length (), 24) << name;
    }

    // The same bundle under a product's name and with the maker in its manifest is found.
    const auto makers = temp.child ("LV2/deeper/Gold Comp.lv2"); // the product's former name
    ASSERT_TRUE (temp.child ("LV2/amp-swh.lv2").copyDirectoryTo (makers));
    // Appending the maker's name to the manifest is what lets this copy be accepted. The copy also
    // lies one folder deeper, so the search must recurse to find it.
    makers.getChildFile ("manifest.ttl").appendText ("\n# Tessaly Sound\n");

    InstallPaths folders;
    folders.lv2 = temp.child ("LV2").getFullPathName ();
    Installer installer (temp.child ("data").getFullPathName (), folders, {}, {});
    for (auto& p : { product ("mda", "MDA"), product ("amp-swh", "Amp"), product ("gverb", "GVerb SWH") })
        EXPECT_TRUE (installer.detectInstalled (p).paths.isEmpty ()) << p.name;
    EXPECT_EQ (installer.detectInstalled (product ("gilded", "Gilded Comp")).paths,
        juce::StringArray { makers.getFullPathName () });
}

TEST (DetectionOnRealBundles, LinkedFoldersAreNotSearched)
{
    test::TempFolder temp;
    temp.child ("elsewhere/Foo.vst3").createDirectory ();
    temp.child ("scan").createDirectory ();
    // The link leads to a folder holding a real .vst3 bundle, so Foo.vst3 would appear in the
    // result if links were followed.
    ASSERT_TRUE (temp.child ("elsewhere").createSymbolicLink (temp.child ("scan/link"), true));
    temp.child ("scan/real/Bar.vst3").createDirectory ();
    EXPECT_EQ (findBundles (temp.child ("scan"), ".vst3"),
        juce::StringArray { temp.child ("scan/real/Bar.vst3").getFullPathName () });
}

TEST (DetectionOnRealBundles, MetadataIsReadOnlyFromRegularFilesInsideTheBundle)
{
    test::TempFolder temp;
    const auto bundle = temp.child ("Gold Comp.vst3");
    const auto contents = bundle.getChildFile ("Contents");
    contents.getChildFile ("Resources").createDirectory ();
    // A FIFO with no writer would block a plain read, which is why the metadata call must return
    // at once.
    ASSERT_EQ (::mkfifo (contents.getChildFile ("Resources/moduleinfo.json").getFullPathName ().toRawUTF8 (), 0600), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (contents.getChildFile ("Info.plist"), false));
    const auto outside = temp.child ("outside.json");
    outside.replaceWithText ("{\"Version\": \"9.9\", \"Vendor\": \"Tessaly Sound\"}");
    // Both links lead outside the bundle: one to an endless device, and one to a file naming the
    // maker and a version. The empty version shows that neither was read.
    ASSERT_TRUE (outside.createSymbolicLink (contents.getChildFile ("moduleinfo.json"), false));
    put (bundle.getChildFile ("manifest.ttl"), "# plain\n");

    const auto metadata = readBundleMetadata (bundle); // returns at once: no FIFO is waited for
    EXPECT_FALSE (isMakerBundle (metadata)) << metadata;
    EXPECT_EQ (bundleVersion (bundle), "");
    // The regular manifest is still read, so the other files are skipped one by one rather than
    // the whole bundle being dropped.
    EXPECT_TRUE (metadata.contains ("# plain"));
}

// A write that fails half-way (the file size limit) leaves the old file alone.
TEST (RegistryFile, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    test::TempFolder temp;
    const auto file = temp.child ("installed.json");
    put (file, "{\"old\": 1}");

    // 2000 properties of 64 characters give well over 32768 bytes of JSON, so the write must cross
    // the limit set below.
    auto* big = new juce::DynamicObject ();
    for (int i = 0; i < 2000; ++i)
        big->setProperty ("product-" + juce::String (i), juce::String::repeatedString ("x", 64));
    const juce::var value (big);

    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with an error instead. The handler and the limit are both restored
    // before any check runs.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 32768;
    ::setrlimit (RLIMIT_FSIZE, &limited);
    const bool written = writeJsonFile (file, value, true);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString (), "{\"old\": 1}");
    // There is only one child, so the failed write left no temporary file beside the registry.
    EXPECT_EQ (temp.path ().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (writeJsonFile (file, value, true));
}
