/*
 * Windows versions of the checks. Attributes rule out reparse points and accept folders; then a
 * handle opened with no access rights gives the link count and device type. CREATE_NEW makes the
 * create exclusive.
 */
#include "platform/FileChecks.h"

#include <windows.h>

namespace t0rv4::platform
{
bool isPlainFileOrFolder (const juce::File& item)
{
    const auto path = item.getFullPathName ().toWideCharPointer ();
    const auto attributes = GetFileAttributesW (path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;

    // Access 0 reads metadata only, and FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point that
    // appeared after the attribute check itself rather than its target.
    const auto handle = CreateFileW (path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    const auto known = GetFileInformationByHandle (handle, &info) != 0;
    const auto type = GetFileType (handle);
    CloseHandle (handle);
    return known && type == FILE_TYPE_DISK && info.nNumberOfLinks == 1;
}

bool createNewFile (const juce::File& file)
{
    const auto handle = CreateFileW (file.getFullPathName ().toWideCharPointer (), GENERIC_WRITE, 0, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle (handle);
    return true;
}
} // namespace t0rv4::platform
