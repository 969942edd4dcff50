/*
 * Keeps running archive figures per slot, with a separate lock for each figure. Saves and
 * deletions adjust the count and byte total, and a scan overwrites them with what it found. As the
 * figures are locked one after another, a reader can see a new total beside the old count.
 */
#include "ostrevo/base/archive_stats.h"

#include "common/lock_wait.h"

namespace {

template <typename FieldT, typename Update>
void UpdateField(FieldT& field, std::chrono::milliseconds wait, Update update)
{
    // The lock lives until the end of the if statement, so it covers the update. If it is not
    // obtained, the change is dropped and the caller is not told.
    if (const auto lock = LockWithWait(field.mutex, wait))
        update(field.value);
}

template <typename FieldT>
auto ReadField(const FieldT& field, std::chrono::milliseconds wait) -> std::optional<decltype(field.value)>
{
    const auto lock = LockWithWait(field.mutex, wait);
    if (!lock)
        return std::nullopt;
    // The value is copied out before the lock is released, so the caller never holds a reference
    // to the guarded field.
    return field.value;
}

int32_t Low32(int64_t value)
{
    // Keeps the low 32 bits, so a size past the 32-bit range wraps: 4,294,967,301 becomes 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

void ArchiveStats::RecordSavedFile(int slot, int64_t sizeBytes)
{
    Record& r = records_.at(slot);
    UpdateField(r.totalBytes, lockWait_, [&](int64_t& v) { v += sizeBytes; });
    UpdateField(r.fileCount, lockWait_, [](int32_t& v) { v += 1; });
    UpdateField(r.lastFileSize, lockWait_, [&](int32_t& v) { v = Low32(sizeBytes); });
}

void ArchiveStats::StoreScanResult(int slot, int32_t count, int64_t totalBytes, int32_t lastSize)
{
    Record& r = records_.at(slot);
    UpdateField(r.fileCount, lockWait_, [&](int32_t& v) { v = count; });
    UpdateField(r.totalBytes, lockWait_, [&](int64_t& v) { v = totalBytes; });
    UpdateField(r.lastFileSize, lockWait_, [&](int32_t& v) { v = lastSize; });
}

void ArchiveStats::RecordDeletedFile(int slot, int64_t sizeBytes)
{
    Record& r = records_.at(slot);
    UpdateField(r.totalBytes, lockWait_, [&](int64_t& v) { v -= sizeBytes; });
    // The last file size is left alone, since it describes the most recent save and not what
    // remains.
    UpdateField(r.fileCount, lockWait_, [](int32_t& v) { v -= 1; });
}

std::optional<int32_t> ArchiveStats::FileCount(int slot) const
{
    return ReadField(records_.at(slot).fileCount, lockWait_);
}

std::optional<int64_t> ArchiveStats::TotalBytes(int slot) const
{
    return ReadField(records_.at(slot).totalBytes, lockWait_);
}

std::optional<int32_t> ArchiveStats::LastFileSize(int slot) const
{
    return ReadField(records_.at(slot).lastFileSize, lockWait_);
}
