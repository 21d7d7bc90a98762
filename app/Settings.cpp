/*
 * Opens the settings file under a fixed name in the given data folder, and reads and writes
 * boolean keys that count as true when absent.
 */
#include "app/Settings.h"

namespace t0rv4
{
juce::PropertiesFile::Options settingsOptions ()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "TessalyQuillon";
    options.filenameSuffix = "settings";
    options.folderName = "Tessaly Quillon";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Changes are batched into one save 3000 ms after the last change, unless saveIfNeeded runs
    // first.
    options.millisecondsBeforeSaving = 3000;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& dataFolder)
{
    return std::make_unique<juce::PropertiesFile> (dataFolder.getChildFile (settingsFileName), settingsOptions ());
}

bool readFlag (const juce::PropertiesFile& settings, const juce::String& key)
{
    return settings.getBoolValue (key, true);
}

void writeFlagNow (juce::PropertiesFile& settings, const juce::String& key, bool value)
{
    settings.setValue (key, value);
    // The save runs now rather than after the 3000 ms delay.
    settings.saveIfNeeded ();
}
} // namespace t0rv4
