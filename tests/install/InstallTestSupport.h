#pragma once

#include <juce_core/juce_core.h>

// Small helpers shared by the installer's tests.
namespace t0rv4::test
{
/** Writes a text file, creating its folders. */
inline void put (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory ().createDirectory ();
    file.replaceWithText (text);
}

/** A string from UTF-8 bytes in the source. */
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace t0rv4::test
