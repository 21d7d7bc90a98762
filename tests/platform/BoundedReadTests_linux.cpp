/*
 * Linux-only checks that the bounded reader refuses anything but a regular file, and that when it
 * is confined to a folder it refuses a symbolic link anywhere on the way to the file.
 */
#include "platform/BoundedRead.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace t0rv4;

TEST (BoundedRead, NeverWaitsOnAFifoOrReadsADevice)
{
    test::TempFolder folder;
    const auto fifo = folder.child ("moduleinfo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName ().toRawUTF8 (), 0600), 0);

    const auto started = juce::Time::getMillisecondCounter ();
    // The FIFO has no writer, so a blocking open or read would hang. The large limit shows the
    // refusal does not depend on size, and the next line allows five seconds.
    EXPECT_FALSE (readFileBounded (fifo, 2000000).has_value ());
    EXPECT_LT (juce::Time::getMillisecondCounter () - started, 5000u);

    // An endless device is refused both directly and through a link whose name looks like a data
    // file.
    EXPECT_FALSE (readFileBounded (juce::File ("/dev/zero"), 100).has_value ());
    const auto device = folder.child ("Info.plist");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, false));
    EXPECT_FALSE (readFileBounded (device, 100).has_value ());
}

TEST (BoundedRead, LinksInsideAFolderAreNotFollowed)
{
    test::TempFolder folder;
    const auto secret = folder.child ("secret.txt");
    secret.replaceWithText ("Tessaly");
    const auto bundle = folder.child ("Synth.vst3");
    const auto contents = bundle.getChildFile ("Contents");
    contents.createDirectory ();

    const auto linkedFile = contents.getChildFile ("moduleinfo.json");
    ASSERT_TRUE (secret.createSymbolicLink (linkedFile, false));
    // The last path component is a link to a file outside the bundle.
    EXPECT_FALSE (readFileBounded (linkedFile, 100, bundle).has_value ());
    EXPECT_EQ (readTextFileBounded (linkedFile, 100), juce::String ("Tessaly")); // elsewhere links are followed

    const auto elsewhere = folder.child ("elsewhere");
    elsewhere.getChildFile ("Resources").createDirectory ();
    elsewhere.getChildFile ("Resources/moduleinfo.json").replaceWithText ("{}");
    ASSERT_TRUE (elsewhere.getChildFile ("Resources").createSymbolicLink (contents.getChildFile ("Resources"), false));
    // Here the middle component Resources is the link and the file behind it exists, yet the read
    // is still refused.
    EXPECT_FALSE (readFileBounded (contents.getChildFile ("Resources/moduleinfo.json"), 100, bundle).has_value ());
}
