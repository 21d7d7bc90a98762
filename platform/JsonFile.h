#pragma once

#include <juce_core/juce_core.h>

// The program's JSON files: read leniently, written so that a failed write never
// damages the file that was there.
namespace t0rv4
{
/** The file's top-level object; a new empty object when the file is missing,
    unreadable, not valid JSON, or holds anything but an object. */
juce::var readJsonObject (const juce::File&);

/** Writes the text into a hidden temporary file beside the target, which replaces
    the target only when every write, the final flush included, succeeded. With
    crlf, each line feed not already preceded by a carriage return gets one.
    False when the target was left as it was. */
bool replaceWithTextSafely (const juce::File& target, const juce::String& text, bool crlf);

/** The value as JSON: over several lines with CR LF line ends, or on one line. */
bool writeJsonFile (const juce::File& target, const juce::var& value, bool multiLine);
} // namespace t0rv4
