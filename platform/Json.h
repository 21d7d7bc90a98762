#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// The one reader of JSON text that comes from outside the program (catalogue, themes
// list, cache files, web API answers, the session file, the registry and project
// index), and the writer whose text that reader always takes back.
namespace t0rv4::json
{
/** Objects and arrays nested deeper than this are refused while reading, so no
    text can exhaust the stack of whoever walks the value. */
constexpr int maxNesting = 64;

/** Reads one strict JSON value (RFC 8259: no comments, no single quotes, no trailing
    commas, nothing after the value) from UTF-8 bytes. The bytes must be valid UTF-8;
    escaped surrogate pairs become one character; "\u0000" inside a string becomes
    U+FFFD, since a text cannot hold a zero; integers become int or int64 and any
    number beyond 64 bits a double, never a wrapped integer; a member with an empty
    name is left out. On failure out is void and the result holds a short description. */
juce::Result parse (std::string_view utf8, juce::var& out);
juce::Result parse (const juce::String& text, juce::var& out);

/** The value read from the text, or void when the text is not JSON. */
juce::var parse (const juce::String& text);

/** The value as strict JSON in the framework's layout: on one line, or over several
    lines with LF line ends. */
juce::String toText (const juce::var& value, bool allOnOneLine);
} // namespace t0rv4::json
