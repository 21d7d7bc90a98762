#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Bytes from outside the program (files, downloads, answers) come in with a hard
// limit and become text only once they are known to be UTF-8.
namespace t0rv4
{
/** The bytes as text when they are valid UTF-8 (no overlong forms, no surrogates,
    nothing above U+10FFFF, no zero byte, no sequence cut short); a leading byte-order
    mark is dropped. Nothing otherwise. */
std::optional<juce::String> utf8Text (const void* data, size_t size);
std::optional<juce::String> utf8Text (const juce::MemoryBlock& bytes);

/** The whole content of a regular file of at most maxBytes bytes, read through one
    stream that never takes more than that; nothing when the file is larger, is no
    regular file (a folder, a FIFO, a device), or cannot be read. A FIFO is never
    waited for. When noLinksBelow is given, the file must lie inside that folder and
    neither the file nor any folder between them may be a symbolic link or junction. */
std::optional<juce::MemoryBlock> readFileBounded (
    const juce::File& file, juce::int64 maxBytes, const juce::File& noLinksBelow = {});

/** readFileBounded, then utf8Text. */
std::optional<juce::String> readTextFileBounded (
    const juce::File& file, juce::int64 maxBytes, const juce::File& noLinksBelow = {});

namespace platform
{
/** Opens only a regular file (never blocking on a FIFO or device; with followLink
    false, not through a link as the last part of the path) and reads at most
    maxBytes + 1 bytes of it into out. False when it is no regular file or a read fails. */
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, bool followLink, juce::MemoryBlock& out);
} // namespace platform
} // namespace t0rv4
