/*
 * Linux checks on a path: lstat judges a symbolic link itself, and O_EXCL gives an exclusive
 * create.
 */
#include "platform/FileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace t0rv4::platform
{
bool isPlainFileOrFolder (const juce::File& item)
{
    struct stat info;
    if (lstat (item.getFullPathName ().toRawUTF8 (), &info) != 0)
        return false;
    // An st_nlink of 1 rules out hard links; links, devices, pipes and sockets fail both tests.
    return S_ISDIR (info.st_mode) || (S_ISREG (info.st_mode) && info.st_nlink == 1);
}

bool createNewFile (const juce::File& file)
{
    const auto handle = open (file.getFullPathName ().toRawUTF8 (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0)
        return false;
    close (handle);
    return true;
}
} // namespace t0rv4::platform
