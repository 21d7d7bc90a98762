/*
 * Streams a file through the caller's callback in 1 MiB blocks from one heap buffer. It stops on a
 * failed read, a false from the callback, or the end of the file.
 */
#include "platform/FileBlocks.h"

namespace t0rv4::platform
{
bool readInBlocks (const juce::File& file, const std::function<bool (const void* data, size_t size)>& use)
{
    juce::FileInputStream in (file);
    if (!in.openedOk ())
        return false;

    constexpr int blockSize = 1 << 20;
    juce::HeapBlock<char> buffer (blockSize);
    for (;;)
    {
        const auto count = in.read (buffer, blockSize);
        if (count < 0)
            return false;
        // A zero count is a successful end only when the stream reports no error.
        if (count == 0)
            return !in.getStatus ().failed ();
        if (!use (buffer, (size_t) count))
            return false;
    }
}
} // namespace t0rv4::platform
