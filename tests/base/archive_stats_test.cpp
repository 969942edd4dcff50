// The archive statistics: the saver's, the scan's and the deletion's updates, slots kept
// apart, and a field whose lock wait expires.

#include "ostrevo/base/archive_stats.h"

#include "support/archive_stats_lock_holder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ArchiveStats, UpdatesOfSaveScanAndDeletion)
{
    ArchiveStats stats;
    EXPECT_EQ(stats.FileCount(2), 0);
    EXPECT_EQ(stats.TotalBytes(2), 0);
    EXPECT_EQ(stats.LastFileSize(2), 0);

    stats.StoreScanResult(2, 10, 50000, 4000);
    stats.RecordSavedFile(2, 6000);
    EXPECT_EQ(stats.FileCount(2), 11);
    EXPECT_EQ(stats.TotalBytes(2), 56000);
    EXPECT_EQ(stats.LastFileSize(2), 6000);

    stats.RecordDeletedFile(2, 3000);
    EXPECT_EQ(stats.FileCount(2), 10);
    EXPECT_EQ(stats.TotalBytes(2), 53000);
    EXPECT_EQ(stats.LastFileSize(2), 6000) << "a deletion leaves the last saved size";

    // The last size keeps the low 32 bits of a size beyond 4 GB; the total keeps it all.
    const int64_t huge = (int64_t{1} << 32) + 123;
    stats.RecordSavedFile(7, huge);
    EXPECT_EQ(stats.TotalBytes(7), huge);
    EXPECT_EQ(stats.LastFileSize(7), 123);

    for (int slot : {0, 1, 3, 4, 5, 6}) {
        EXPECT_EQ(stats.FileCount(slot), 0) << slot;
        EXPECT_EQ(stats.TotalBytes(slot), 0) << slot;
    }
}

TEST(ArchiveStats, ExpiredLockWaitSkipsOnlyThatField)
{
    ArchiveStats stats(30ms);
    stats.StoreScanResult(0, 5, 1000, 200);

    // Another thread holds slot 0's FileCount lock until told to let go.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread holder([&] {
        auto lock = ArchiveStatsLockHolder::HoldFileCount(stats, 0);
        std::unique_lock guard(mutex);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
    });
    {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return held; });
    }

    stats.RecordSavedFile(0, 300);
    EXPECT_EQ(stats.FileCount(0), std::nullopt) << "a read whose wait expires yields nothing";
    stats.RecordDeletedFile(0, 50);
    stats.StoreScanResult(1, 9, 900, 100); // another slot's lock is free

    {
        std::lock_guard guard(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();

    EXPECT_EQ(stats.FileCount(0), 5) << "both count updates were skipped, not half applied";
    EXPECT_EQ(stats.TotalBytes(0), 1250);
    EXPECT_EQ(stats.LastFileSize(0), 300);
    EXPECT_EQ(stats.FileCount(1), 9);
}

} // namespace
