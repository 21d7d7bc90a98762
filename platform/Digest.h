#pragma once

#include <juce_core/juce_core.h>

// File digests through the system's own cryptography, which uses the processor's
// SHA instructions: libcrypto on Linux, BCrypt on Windows.
namespace t0rv4::platform
{
/** The SHA-256 of the file's contents as 64 lower-case hexadecimal digits; empty
    when the file cannot be read. */
juce::String sha256OfFile (const juce::File&);
} // namespace t0rv4::platform
