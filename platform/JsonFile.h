#pragma once

#include <juce_core/juce_core.h>

// The program's JSON files: read through the strict reader, written so that a failed
// write never damages the file that was there.
namespace t0rv4
{
/** A JSON file of the program larger than this is not read. */
constexpr juce::int64 maxJsonFileBytes = 64 * 1024 * 1024;

/** The file's top-level object; a new empty object when the file is missing, no
    regular file, larger than maxJsonFileBytes, unreadable, not valid JSON, or holds
    anything but an object. */
juce::var readJsonObject (const juce::File&);

/** Writes the text into a hidden temporary file beside the target, which replaces
    the target only when every write, the final flush included, succeeded. With
    crlf, each line feed not already preceded by a carriage return gets one.
    False when the target was left as it was. */
bool replaceWithTextSafely (const juce::File& target, const juce::String& text, bool crlf);

/** The value as JSON: over several lines with CR LF line ends, or on one line. */
bool writeJsonFile (const juce::File& target, const juce::var& value, bool multiLine);
} // namespace t0rv4
