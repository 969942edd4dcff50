#pragma once
// The disks that hold archive folders, as the Disk Space dialog shows them: each file
// system once, with the archive folders on it, its size, what is free, and what the
// archive images on it take (the images the free-space floor would take, of every
// station copy). Lists every archive folder: for a dialog, not for a pass. Any thread.

#include "ostrevo/archive/archive_census.h"
#include "ostrevo/archive/disk_space.h"

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveDisk {
    std::vector<std::string> folders; // as the settings name them, in the owners' order
    int64_t totalBytes = 0;
    int64_t availableBytes = 0;
    int64_t archiveBytes = 0;
};

// In the order the owners first name each disk; folders that cannot be reached are left out.
std::vector<ArchiveDisk> SurveyArchiveDisks(const std::vector<ArchiveOwner>& owners,
                                            const DiskSpaceQuery& query = QueryDiskSpace);
