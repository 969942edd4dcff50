/*
 * Reads, writes and judges the free-space floor, and turns it into bytes for one file system.
 * Reading and writing each run in one store transaction, so the percent and the size are handled
 * as a pair. A positive size wins over the percent both when a floor is judged and when it is
 * computed.
 */
#include "ostrevo/settings/free_space_floor.h"

#include "common/size_text.h"

#include <algorithm>

namespace {

constexpr const char* kPercentValue = "FreeSpacePercent";
constexpr const char* kSizeValue = "FreeSpaceMB";
constexpr int64_t kMB = int64_t{1} << 20;
constexpr int64_t kGB = int64_t{1} << 30;
constexpr int64_t kLargeDiskBytes = 20 * kGB;

bool PercentInRange(int32_t percent)
{
    return percent >= 0 && percent <= FreeSpaceFloor::kMaxPercent;
}

int64_t ShareBytes(int32_t percent, int64_t fileSystemBytes)
{
    if (percent <= 0)
        return 0;
    // Dividing first keeps the product within 64 bits, and the second term brings back the
    // remainder: 250 bytes at 5 % give 2 * 5 + 50 * 5 / 100 = 12.
    const int64_t share = fileSystemBytes / 100 * percent + fileSystemBytes % 100 * percent / 100;
    return fileSystemBytes > kLargeDiskBytes ? std::max(share, kGB) : share;
}

} // namespace

std::optional<FreeSpaceFloor> ReadFreeSpaceFloor(CRegistryStore& store)
{
    FreeSpaceFloor floor;
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Read);
    if (!transaction.Active())
        return std::nullopt;
    // Opened without creating it: a key that cannot be opened gives the default, unlike the failed
    // transaction above, which gives nothing.
    if (!store.SetRootKey(CRegistryStore::kLocalMachine) || !store.OpenKey(kStorageKey, false))
        return floor;
    const int32_t percent = store.ReadDWORD(kPercentValue, floor.percent);
    if (PercentInRange(percent))
        floor.percent = percent;
    floor.sizeMB = std::max(store.ReadDWORD(kSizeValue, 0), 0);
    return floor;
}

bool WriteFreeSpaceFloor(CRegistryStore& store, const FreeSpaceFloor& floor)
{
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
    // The chain stops at the first failure, so Commit is reached only when both values were
    // written.
    return transaction.Active() && store.SetRootKey(CRegistryStore::kLocalMachine) && store.OpenKey(kStorageKey, true)
        && store.WriteDWORD(kPercentValue, floor.percent) && store.WriteDWORD(kSizeValue, floor.sizeMB)
        && transaction.Commit();
}

int64_t FloorBytes(const FreeSpaceFloor& floor, int64_t fileSystemBytes)
{
    if (fileSystemBytes <= 0)
        return 0;
    if (floor.sizeMB > 0) {
        const int64_t sizeBytes = floor.sizeMB * kMB;
        // A size of 2048 MB on a 1 GB file system falls back to 5 %, about 51 MB.
        return sizeBytes < fileSystemBytes ? sizeBytes : ShareBytes(FreeSpaceFloor::kDefaultPercent, fileSystemBytes);
    }
    return ShareBytes(PercentInRange(floor.percent) ? floor.percent : FreeSpaceFloor::kDefaultPercent, fileSystemBytes);
}

std::optional<std::string> FreeSpaceFloorProblem(const FreeSpaceFloor& floor, int64_t smallestDiskBytes)
{
    if (floor.sizeMB < 0 || (floor.sizeMB == 0 && !PercentInRange(floor.percent)))
        return "The free-space floor must be between 0 and 50 %.";
    if (floor.sizeMB > 0 && smallestDiskBytes > 0 && floor.sizeMB * kMB >= smallestDiskBytes)
        return "The free-space floor must be smaller than the disk: the smallest disk with archives holds "
            + FormatSizeText(double(smallestDiskBytes)) + ".";
    return std::nullopt;
}
