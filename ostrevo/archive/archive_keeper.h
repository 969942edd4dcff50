#pragma once
// The work of the archive keeper, apart from its thread: the copy of the settings it
// needs, the count of each active slot's archive folder, and the pruning pass that
// reports every active slot's archive and deletes its oldest files beyond the slot's
// file limit: the files its retention holds at the slots' save period (SavePace).
// Active slots: A always, B to H while their frames are taken. After the retention, each
// pass holds the free-space floor on the disks of the archives (FreeSpaceKeeper), for
// every slot of this copy and of the other copies the settings store names; a slot of
// this copy whose images within its retention had to go says so (DiskFloorLog), and so
// does one whose next image finds its disk full (a floor of 0 %, or another program).
//
// Every method runs on one thread, the keeper's. Long passes call the pump after each
// file, so that the stop and reload messages waiting on that thread can set their
// flags; a pass then ends or restarts as the flags say.

#include "common/archive_layout.h"
#include "ostrevo/archive/archive_listing_cache.h"
#include "ostrevo/archive/disk_floor_status.h"
#include "ostrevo/archive/free_space_keeper.h"
#include "ostrevo/archive/motion_index_sweeper.h"
#include "ostrevo/settings/save_pace.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/workers/station_display.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where the free-space floor's inputs come from besides the settings.
struct FloorSources {
    // The settings store with the floor and the other copies' archives; without one the
    // floor is the default and only this copy's archives are held to it.
    std::string storePath;
    DiskSpaceQuery diskSpace = QueryDiskSpace;
    // The log's writer; the standard error stream when empty.
    std::function<void(const std::string&)> log;
};

class ArchiveKeeper {
public:
    enum class PassEnd { Done, Stopped };
    // How long the floor and the other copies' archives read from the store are used
    // before the store is read again (a reload reads it at once).
    static constexpr std::chrono::minutes kCensusAge{1};

    ArchiveKeeper(StationSettings& settings, StationDisplay& display, std::function<void()> pumpMessages = {},
                  FloorSources floorSources = {});

    void RequestStop() { stopRequested_ = true; }
    void RequestReload() { reloadRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }
    bool ReloadRequested() const { return reloadRequested_; }

    // Copies the settings under SettingsLock and derives each slot's FileLimit; a slot
    // whose ArchivePath changed in any way, letter case included, is counted again at
    // the next scan. Then, without the lock, reads the free-space floor and the other
    // copies' archives from the store. When the lock cannot be had nothing changes, the
    // reload stays requested and the result is false.
    bool ReloadArchiveSettings();

    // Counts every active slot not counted since its path changed into ArchiveStats.
    // A reload request restarts the count from slot A; a stop request abandons it.
    PassEnd ScanArchives();

    // Reports every active slot and deletes, oldest first, the files beyond its limit.
    // A file found already gone counts as deleted; when the folder is listed again its
    // count replaces the slot's statistics. Then holds the free-space floor. A stop
    // request abandons the pass; a reload request ends each slot's deletions after the
    // current file, and the floor's after the current image.
    PassEnd PruneArchives();

    bool IsActive(int slot) const;
    bool Scanned(int slot) const { return slots_[slot].scanned; }
    int32_t FileLimit(int slot) const { return slots_[slot].fileLimit; }
    int64_t SaveIntervalMs() const { return pace_.PeriodMs(); }
    const ArchiveListingCache& Listing(int slot) const { return slots_[slot].listing; }
    // Whether images of the slot within its retention went for the free-space floor
    // since its archive last held its whole retention.
    bool KeptByDiskFloor(int slot) const { return slots_[slot].keptByDiskFloor; }
    const FreeSpaceKeeper& FloorKeeper() const { return floorKeeper_; }

private:
    struct Slot {
        bool scanned = false;
        int32_t expectedCount = 1;
        int64_t retentionSeconds = 0;
        int32_t fileLimit = 0;
        std::string folder;
        std::string staticPath;
        ArchiveListingCache listing;
        bool archiving = false;
        bool keptByDiskFloor = false;
        // The newest image the floor took: the archive reaches back to just after it.
        uint32_t floorCutTime = 0;
    };

    enum class ScanEnd { Counted, Restart, Stopped };
    ScanEnd ScanSlot(int slot, bool& reloadRefused);
    PassEnd PruneSlot(int slot);
    // After the slot's listing cache listed the folder again: its count replaces the
    // slot's statistics, and the excess over the limit is taken from it.
    void TakeNewCount(int slot, int32_t& excess);
    void Pump();
    void ReadStore();
    PassEnd HoldFreeSpaceFloor();
    void TakeFloorDeletion(const ArchiveOwner& owner, const FloorImage& image);
    std::string DiskFloorStatus(const Slot& slot) const;
    // Whether the slot's next image would find no room on its disk.
    bool DiskFull(const Slot& slot, int32_t lastSizeBytes) const;

    StationSettings& settings_;
    StationDisplay& display_;
    std::function<void()> pumpMessages_;
    // Read only: the keeper never writes the store. One object, used by this thread only.
    std::unique_ptr<CRegistryStore> store_;
    FreeSpaceKeeper floorKeeper_;
    DiskFloorLog floorLog_;
    DiskFloorLog diskFullLog_;
    MotionIndexSweeper motionSweeper_;
    std::vector<ArchiveOwner> otherCopiesArchives_;
    std::chrono::steady_clock::time_point censusReadAt_;

    bool stopRequested_ = false;
    bool reloadRequested_ = false;
    // Nothing is counted or deleted before the first settings copy.
    bool loaded_ = false;

    SavePace pace_;
    int32_t cameraNumber_ = 0;
    std::array<Slot, kSlotCount> slots_;
};
