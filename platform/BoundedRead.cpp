/*
 * Turns raw bytes into text only after a strict UTF-8 check, and reads files with a byte limit.
 * readFileBounded can first check that no symbolic link lies between a given folder and the file,
 * then has platform::readRegularFile read at most one byte past the limit. readTextFileBounded
 * passes that result to utf8Text.
 */
#include "platform/BoundedRead.h"

namespace t0rv4
{
namespace
{
bool isUtf8 (const juce::uint8* bytes, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];
        // A zero byte is refused even though UTF-8 allows it.
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        juce::uint32 codePoint = 0, smallest = 0;
        // The lead byte gives the sequence length, its payload bits and the smallest code point
        // that length may encode. Stray continuation bytes and 0xF8 and above fall to the refusal.
        if ((lead & 0xe0) == 0xc0)
            length = 2, codePoint = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, codePoint = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        // A sequence running past the end of the data is refused before any byte beyond it is
        // read.
        if (length > size - i)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            // E2 82 AC builds 0x2 into 0x82 and then 0x20AC, which is at least 0x800 and so
            // accepted.
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }
        // Overlong forms are refused: C0 80 decodes to 0, below the smallest value of 0x80.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// Every folder from the file up to (not including) the top folder, and the file itself,
// is a plain entry; the file lies inside the top folder.
bool noLinksBetween (const juce::File& top, const juce::File& file)
{
    // isAChildOf guarantees that the upward walk reaches top, which is itself never checked.
    if (!file.isAChildOf (top))
        return false;
    for (auto part = file; part != top; part = part.getParentDirectory ())
        if (part.isSymbolicLink ())
            return false;
    return true;
}
} // namespace

std::optional<juce::String> utf8Text (const void* data, size_t size)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        bytes += 3, size -= 3;
    // An empty input, or one holding only a byte-order mark, is valid empty text.
    if (size == 0)
        return juce::String ();
    // The size must fit into the int that fromUTF8 takes.
    if (size > (size_t)std::numeric_limits<int>::max () || !isUtf8 (bytes, size))
        return std::nullopt;
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int)size);
}

std::optional<juce::String> utf8Text (const juce::MemoryBlock& bytes)
{
    return utf8Text (bytes.getData (), bytes.getSize ());
}

std::optional<juce::MemoryBlock> readFileBounded (
    const juce::File& file, juce::int64 maxBytes, const juce::File& noLinksBelow)
{
    // An empty noLinksBelow turns off the link check, and the final link in the path is then
    // followed.
    const bool refuseLinks = noLinksBelow != juce::File ();
    if (file == juce::File () || maxBytes < 0 || (refuseLinks && !noLinksBetween (noLinksBelow, file)))
        return std::nullopt;

    juce::MemoryBlock bytes;
    // Reading stops at maxBytes + 1 bytes, so any result above maxBytes means the file is too
    // large. With a limit of 10, an 11-byte file is refused.
    if (!platform::readRegularFile (file, maxBytes, !refuseLinks, bytes) || (juce::int64)bytes.getSize () > maxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<juce::String> readTextFileBounded (
    const juce::File& file, juce::int64 maxBytes, const juce::File& noLinksBelow)
{
    if (const auto bytes = readFileBounded (file, maxBytes, noLinksBelow))
        return utf8Text (*bytes);
    return std::nullopt;
}
} // namespace t0rv4
