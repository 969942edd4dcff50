#include "ostrevo/alarms/disk_room.h"

#include <sys/statvfs.h>

bool DiskFullAt(const std::string& folder)
{
    struct statvfs space {};
    // A file system mounted read-only refuses every write, whatever room it has.
    if (folder.empty() || statvfs(folder.c_str(), &space) != 0 || (space.f_flag & ST_RDONLY) != 0)
        return false;
    const auto available = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
    return available < kFullDiskMarginBytes;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}
