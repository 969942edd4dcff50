/*
 * Asks the system for a folder's file system identity and sizes, giving nothing for an empty path,
 * a path that is not a directory or a failed call.
 */
#include "ostrevo/archive/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

std::optional<DiskSpace> QueryDiskSpace(const std::string& folder)
{
    struct stat folderStatus {};
    struct statvfs fileSystem {};
    if (folder.empty() || stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)
        || statvfs(folder.c_str(), &fileSystem) != 0)
        return std::nullopt;
    // statvfs counts blocks in units of f_frsize: 1,000 blocks of 4,096 bytes are 4,096,000 bytes.
    const auto blockBytes = static_cast<int64_t>(fileSystem.f_frsize);
    return DiskSpace{static_cast<uint64_t>(folderStatus.st_dev), static_cast<int64_t>(fileSystem.f_blocks) * blockBytes,
                     static_cast<int64_t>(fileSystem.f_bavail) * blockBytes};
}
