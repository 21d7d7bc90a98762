#include "platform/BoundedRead.h"

#include <windows.h>

namespace t0rv4::platform
{
bool readRegularFile (const juce::File& file, juce::int64 maxBytes, bool followLink, juce::MemoryBlock& out)
{
    out.reset ();
    const auto flags = FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const auto handle = CreateFileW (file.getFullPathName ().toWideCharPointer (), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    // Only a file on disk, and with followLink false not a link or junction itself.
    BY_HANDLE_FILE_INFORMATION info {};
    bool ok = GetFileType (handle) == FILE_TYPE_DISK && GetFileInformationByHandle (handle, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        && (followLink || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);

    // One byte past the limit is enough to tell a file that is too large.
    const auto limit = (size_t)maxBytes + 1;
    const auto announced = ((juce::uint64)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    size_t got = 0;
    if (ok)
        out.setSize ((size_t)juce::jmin<juce::uint64> (limit, announced + 1));
    while (ok && got < limit)
    {
        if (got == out.getSize ())
            out.setSize (juce::jmin (limit, got * 2 + 65536)); // it grew while we read
        DWORD n = 0;
        const auto chunk = (DWORD)juce::jmin<size_t> (out.getSize () - got, 1u << 30);
        ok = ReadFile (handle, static_cast<char*> (out.getData ()) + got, chunk, &n, nullptr) != 0;
        if (!ok || n == 0)
            break;
        got += n;
    }
    out.setSize (got);
    CloseHandle (handle);
    return ok;
}
} // namespace t0rv4::platform
