#include "platform/BoundedRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace t0rv4::platform
{
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, bool followLink, juce::MemoryBlock& out)
{
    // Non-blocking, so opening a FIFO returns at once; the type decides before any read.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open (file.getFullPathName ().toRawUTF8 (), flags);
    if (fd < 0)
        return false;

    struct stat info
    {
    };
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    out.reset ();
    // One byte past the limit is enough to tell a file that is too large.
    const auto limit = (size_t)maxBytes + 1;
    size_t got = 0;
    if (ok)
        out.setSize (juce::jmin (limit, (size_t)info.st_size + 1));
    while (ok && got < limit)
    {
        if (got == out.getSize ())
            out.setSize (juce::jmin (limit, got * 2 + 65536)); // it grew while we read
        const auto n = ::read (fd, static_cast<char*> (out.getData ()) + got, out.getSize () - got);
        if (n > 0)
            got += (size_t)n;
        else if (n == 0)
            break;
        else
            ok = errno == EINTR;
    }
    out.setSize (got);
    ::close (fd);
    return ok;
}
} // namespace t0rv4::platform
