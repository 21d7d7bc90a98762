/*
 * Checks the settings store that settingsOptions describes and openSettings opens: the fixed file
 * options, the defaults when the file is absent or cannot be parsed, how stored flags and keys
 * read back, and when changes reach the disk. Each test works in its own temporary folder. The
 * save test depends on the 3000 ms delay checked in FixedOptions, and on writeFlagNow writing at
 * once.
 */
#include "app/Settings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace t0rv4;

TEST (Settings, FixedOptions)
{
    const auto options = settingsOptions ();
    EXPECT_EQ (options.applicationName, "TessalyQuillon");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "Tessaly Quillon");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.processLock, nullptr);
}

TEST (Settings, DefaultsWhenMissingOrUnreadable)
{
    test::TempFolder missing, broken;
    // The truncated XML stands for a damaged file, and the loop below expects it to read the same
    // as no file at all.
    broken.child (settingsFileName).replaceWithText ("<PROPERTIES><VALUE name=");

    for (auto* folder : { &missing, &broken })
    {
        const auto settings = openSettings (folder->path ());
        EXPECT_EQ (settings->getFile (), folder->child ("TessalyQuillon.settings"));
        EXPECT_EQ (settings->getValue (settingKeys::window), "");
        EXPECT_EQ (settings->getIntValue (settingKeys::windowLayoutVersion), 0);
        // readFlag yields true for these flags even though the file holds no entry for them, so an
        // unset flag reads as on.
        EXPECT_TRUE (readFlag (*settings, settingKeys::minimizeToTray));
        EXPECT_TRUE (readFlag (*settings, settingKeys::notesAfterUpdate));
        // Opening must not write any of these keys, including the literal per-format folder key.
        for (auto* key : { settingKeys::section, settingKeys::categoryFilter, settingKeys::sort,
                 settingKeys::selfUpdateFailed, settingKeys::extraVst3, "folder.VST3" })
            EXPECT_FALSE (settings->containsKey (key)) << key;
    }
}

TEST (Settings, FlagsAndKeysReadAsStored)
{
    test::TempFolder data;
    {
        const auto settings = openSettings (data.path ());
        settings->setValue (settingKeys::minimizeToTray, false);
        settings->setValue ("NotesAfterUpdate", false); // keys are case-sensitive
        settings->setValue (settingKeys::windowLayoutVersion, 2);
        // Writes now instead of waiting out the save delay, so the file can be read as soon as the
        // block closes.
        settings->saveIfNeeded ();
    }
    const auto text = data.child (settingsFileName).loadFileAsString ();
    EXPECT_TRUE (text.contains ("<PROPERTIES>")) << text;
    EXPECT_TRUE (text.contains ("name=\"minimizeToTray\" val=\"0\"")) << text;

    const auto settings = openSettings (data.path ());
    EXPECT_FALSE (readFlag (*settings, settingKeys::minimizeToTray));
    // This still reads true, because the entry saved under the differently cased key does not
    // match notesAfterUpdate.
    EXPECT_TRUE (readFlag (*settings, settingKeys::notesAfterUpdate));
    EXPECT_EQ (settings->getIntValue (settingKeys::windowLayoutVersion), 2);
}

TEST (Settings, ChangesAreSavedAfterTheDelayOrAtOnceFromAControl)
{
    test::TempFolder data;
    const auto file = data.child (settingsFileName);
    const auto settings = openSettings (data.path ());

    settings->setValue (settingKeys::section, "themes");
    test::pump (1500);
    settings->setValue (settingKeys::sort, "name"); // restarts the delay
    // By now 3500 ms have passed since the first change but only 2000 ms since the second, which
    // is under the 3000 ms delay, so no file may exist yet.
    test::pump (2000);
    EXPECT_FALSE (file.exists ()) << "saved before 3000 ms had passed since the last change";
    // The save should land within another 4000 ms, and finding the sort value shows that the later
    // change made it into the file.
    EXPECT_TRUE (test::pumpUntil ([&] { return file.loadFileAsString ().contains ("\"name\""); }, 4000));

    // No pumping follows this call, so the file must already hold the value when it returns.
    writeFlagNow (*settings, settingKeys::notesAfterUpdate, false);
    EXPECT_TRUE (file.loadFileAsString ().contains ("name=\"notesAfterUpdate\" val=\"0\""));
}
