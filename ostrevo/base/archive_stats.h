#pragma once
// Per-slot archive statistics shared by the image worker (saves), the archive keeper
// (counts and deletions) and the settings save. Each field has its own timed lock; no
// caller holds two of them at once. An update whose lock wait expires is skipped for
// that field; a read whose wait expires yields nothing.

#include "common/lock_wait.h"
#include "ostrevo/base/slots.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

class ArchiveStats {
public:
    explicit ArchiveStats(std::chrono::milliseconds lockWait = kLockWait) : lockWait_(lockWait) {}

    // After an archive file was written and its size read back.
    void RecordSavedFile(int slot, int64_t sizeBytes);
    // At the end of a folder count.
    void StoreScanResult(int slot, int32_t count, int64_t totalBytes, int32_t lastSize);
    // After the keeper deleted one file.
    void RecordDeletedFile(int slot, int64_t sizeBytes);

    // The keeper, after each report of the slot: whether the disk floor took images of it
    // still inside their retention since its archive last held its whole retention. Read
    // by the health alarms without a lock.
    void SetKeptByDiskFloor(int slot, bool kept) { keptByDiskFloor_.at(slot).store(kept); }
    bool KeptByDiskFloor(int slot) const { return keptByDiskFloor_.at(slot).load(); }

    std::optional<int32_t> FileCount(int slot) const;
    std::optional<int64_t> TotalBytes(int slot) const;
    std::optional<int32_t> LastFileSize(int slot) const;

private:
    // Tests hold a field's lock through it to make the waits for that lock expire.
    friend class ArchiveStatsLockHolder;

    template <typename T>
    struct Field {
        mutable TimedMutex mutex;
        T value{};
    };
    struct Record {
        Field<int64_t> totalBytes;
        Field<int32_t> fileCount;
        Field<int32_t> lastFileSize;
    };

    std::chrono::milliseconds lockWait_;
    std::array<Record, kSlotCount> records_;
    std::array<std::atomic<bool>, kSlotCount> keptByDiskFloor_{};
};
