#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace t0rv4
{
/** Every key of the settings file "TessalyQuillon.settings". Booleans read true when absent. */
namespace settingKeys
{
inline constexpr const char* window = "window"; // text, empty
inline constexpr const char* windowLayoutVersion = "windowLayoutVersion"; // integer, 0
inline constexpr const char* minimizeToTray = "minimizeToTray"; // boolean, true
inline constexpr const char* section = "section"; // text, "plugins"
inline constexpr const char* categoryFilter = "categoryFilter"; // text, empty
inline constexpr const char* sort = "sort"; // text, "newest"
inline constexpr const char* notesAfterUpdate = "notesAfterUpdate"; // boolean, true
inline constexpr const char* selfUpdateFailed = "selfUpdateFailed"; // text, empty
inline constexpr const char* extraVst3 = "extraVst3"; // text, empty
inline constexpr const char* folderPrefix = "folder."; // + a kind's label: text
} // namespace settingKeys

/** The file name of the settings file in the data folder. */
inline constexpr const char* settingsFileName = "TessalyQuillon.settings";

/** The fixed options of the settings file: XML, saved 3000 ms after the last change,
    case-sensitive keys, no process lock. */
juce::PropertiesFile::Options settingsOptions ();

/** Opens (and reads) the settings file in the data folder; an unreadable file starts empty. */
std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& dataFolder);

/** A boolean setting; true when absent. */
bool readFlag (const juce::PropertiesFile& settings, const juce::String& key);

/** Sets a boolean setting from a settings control and saves the file at once. */
void writeFlagNow (juce::PropertiesFile& settings, const juce::String& key, bool value);
} // namespace t0rv4
