#pragma once
// How large the file system holding a folder is and how much of it is free for the
// station's files. The keeper asks through a DiskSpaceQuery, which benchmarks replace to
// count what a pass asks. Any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct DiskSpace {
    uint64_t device = 0;        // st_dev of the folder: one value per file system
    int64_t totalBytes = 0;
    int64_t availableBytes = 0; // free for a program without the superuser's reserve
};

using DiskSpaceQuery = std::function<std::optional<DiskSpace>(const std::string& folder)>;

// Nothing when the folder cannot be reached.
std::optional<DiskSpace> QueryDiskSpace(const std::string& folder);
