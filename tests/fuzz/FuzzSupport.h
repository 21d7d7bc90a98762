#pragma once

#include "platform/BoundedRead.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What every fuzz target needs: the input as the program would take it (bytes become
// text only through the UTF-8 check), split into parts, and a scratch folder.
namespace t0rv4::fuzz
{
/** The input cut at every 0xff byte, which UTF-8 text never holds. */
inline std::vector<juce::MemoryBlock> parts (const uint8_t* data, size_t size)
{
    std::vector<juce::MemoryBlock> result (1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0xff)
            result.emplace_back ();
        else
            result.back ().append (data + i, 1);
    }
    return result;
}

/** The part as text, or an empty text when it is not UTF-8. */
inline juce::String textOf (const juce::MemoryBlock& bytes)
{
    return utf8Text (bytes).value_or (juce::String ());
}

/** A folder of this run's own below the temporary folder, emptied on each call. */
inline juce::File scratchFolder ()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("tq-fuzz-" + juce::Uuid ().toString ());
    folder.deleteRecursively ();
    folder.createDirectory ();
    return folder;
}

/** Stops the fuzzer with a crash report when a property of the code does not hold. */
inline void require (bool holds)
{
    if (!holds)
        __builtin_trap ();
}
} // namespace t0rv4::fuzz
