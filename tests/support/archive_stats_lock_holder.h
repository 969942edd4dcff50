#pragma once
// Holds one field lock of the archive statistics, as a thread stuck while updating that
// field would, so that a test sees the waits for it expire.

#include "ostrevo/base/archive_stats.h"

#include <mutex>

class ArchiveStatsLockHolder {
public:
    // The FileCount lock of a slot, held until the returned lock goes.
    static std::unique_lock<TimedMutex> HoldFileCount(ArchiveStats& stats, int slot)
    {
        return std::unique_lock(stats.records_.at(slot).fileCount.mutex);
    }
};
