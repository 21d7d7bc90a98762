#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Progress of a long step: a fraction from 0 to 1 (negative for a step of unknown
    length) and a status text; returns false to stop, which ends the step with "Stopped". */
using ProgressCallback = std::function<bool (double fraction, const juce::String& text)>;

/** Whether a transfer may read a local file or network share instead of a web address.
    Only an address the user gave (the "--catalog" option), or one taken from a
    catalogue that was itself read from a local file, may do so. */
enum class LocalSource
{
    refused,
    allowed
};

namespace Transfers
{
/** The most a catalogue, themes list or web API answer may hold. */
inline constexpr juce::int64 maxDocumentBytes = 64 * 1024 * 1024;
} // namespace Transfers

/** Reads a whole document into memory. block is emptied first; on failure error is set
    to a sentence for the user and the result is false. A document of more than maxBytes
    fails as soon as that shows, without reading the rest. Blocks the calling thread; a
    stop signal to that thread or its pool job ends the fetch at once, as a failure. */
bool fetchToMemory (const juce::String& urlOrPath, juce::MemoryBlock& block, juce::String& error,
    LocalSource local = LocalSource::refused, juce::int64 maxBytes = Transfers::maxDocumentBytes);

/** Downloads into dest with progress (up to 0.8) and cancellation. Returns an empty
    text on success, else a sentence for the user. Blocks the calling thread; a stop
    signal to that thread or its pool job ends the download at once, as a failure. An old
    dest that cannot be deleted is replaced only by a whole download. */
juce::String downloadToFile (const juce::String& urlOrPath, const juce::File& dest, const ProgressCallback& progress,
    LocalSource local = LocalSource::refused);

// The pure parts of the transfers.
namespace Transfers
{
/** An absolute local path: a leading backslash or a drive letter, and on systems
    other than Windows also a leading "/". */
bool isLocalPath (const juce::String& text);

/** An address with the http or https scheme. */
bool isWebAddress (const juce::String& text);

/** The file of an absolute path in the form of this system; no file when it cannot name one here. */
juce::File localFile (const juce::String& path);

/** The local file a "file:" address names. */
juce::File fileFromAddress (const juce::String& fileAddress);

/** "Downloading 3.0 MB" or "Downloading 0.1 MB / 12.5 MB". */
juce::String progressText (juce::int64 received, juce::int64 total);

/** 0.8 * received / total when the total is known, else -1. */
double progressFraction (juce::int64 received, juce::int64 total);
} // namespace Transfers
