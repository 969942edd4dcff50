#pragma once
// A small disk for tests of the free-space floor: a tmpfs of the given size mounted over
// a folder of the test's own where the test may mount one (as the superuser), otherwise
// the test's folder with a free-space query that reports a disk of that size holding
// exactly the files under the folder. Either way the keeper deletes real files and the
// free space follows them.

#include "ostrevo/archive/disk_space.h"
#include "support/small_tmpfs.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

class SmallDisk {
public:
    SmallDisk(const std::string& folder, int64_t sizeBytes) : folder_(folder), sizeBytes_(sizeBytes)
    {
        std::filesystem::create_directories(folder_);
        tmpfs_ = std::make_unique<SmallTmpfs>(folder_, std::to_string(sizeBytes / 1024) + "k");
    }

    const std::string& Folder() const { return folder_; }
    bool Real() const { return tmpfs_->Mounted(); }

    // The query the keeper is to use on this disk.
    DiskSpaceQuery Query() const
    {
        if (Real())
            return QueryDiskSpace;
        return [folder = folder_, sizeBytes = sizeBytes_](const std::string& asked) -> std::optional<DiskSpace> {
            std::optional<DiskSpace> space = QueryDiskSpace(asked);
            if (space) {
                space->totalBytes = sizeBytes;
                space->availableBytes = sizeBytes - UsedBytes(folder);
            }
            return space;
        };
    }

    int64_t AvailableBytes() const { return Query()(folder_)->availableBytes; }

private:
    static int64_t UsedBytes(const std::string& folder)
    {
        int64_t used = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            struct stat status {};
            if (lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
                used += static_cast<int64_t>(status.st_blocks) * 512;
        }
        return used;
    }

    std::string folder_;
    int64_t sizeBytes_;
    std::unique_ptr<SmallTmpfs> tmpfs_;
};
