#include "ostrevo/archive/archive_keeper.h"

#include "common/size_text.h"
#include "common/text_format.h"
#include "ostrevo/archive/file_limit.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// Saving goes on by itself once there is room; until then the person is told.
constexpr const char* kDiskFullStatus = "Archive stopped: disk full";

int32_t Low32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

ArchiveKeeper::ArchiveKeeper(StationSettings& settings, StationDisplay& display, std::function<void()> pumpMessages,
                             FloorSources floorSources)
    : settings_(settings),
      display_(display),
      pumpMessages_(std::move(pumpMessages)),
      floorKeeper_(std::move(floorSources.diskSpace)),
      floorLog_(floorSources.log),
      diskFullLog_(std::move(floorSources.log))
{
    if (!floorSources.storePath.empty())
        store_ = std::make_unique<CRegistryStore>(floorSources.storePath, CRegistryStore::Access::ReadOnly);
}

void ArchiveKeeper::Pump()
{
    if (pumpMessages_)
        pumpMessages_();
}

bool ArchiveKeeper::IsActive(int slot) const
{
    // Slot A's archive holds what the single camera saved, so it is kept within its
    // retention while A is no input as well.
    return slot == 0 || pace_.IsActive(slot);
}

bool ArchiveKeeper::ReloadArchiveSettings()
{
    {
        const auto lock = settings_.Lock();
        if (!lock) {
            reloadRequested_ = true;
            return false;
        }
        pace_ = SavePace::Of(settings_);
        cameraNumber_ = settings_.CameraNumber;
        for (int i = 0; i < kSlotCount; ++i) {
            const CameraSettings& camera = settings_.Cameras[i];
            Slot& slot = slots_[i];
            // Paths differing only in letter case name two folders on this file system.
            if (camera.ArchivePath != slot.folder)
                slot.scanned = false;
            slot.folder = camera.ArchivePath;
            slot.staticPath = camera.StaticPathFile;
            slot.archiving = camera.EnableArchving != 0 && !camera.ArchivePath.empty();
            slot.expectedCount = std::max(camera.LastArchiveSize, 1);
            // Copied under the lock with the rest, so a dialog's edit is seen whole.
            const int64_t retentionSeconds = camera.RetentionSeconds();
            if (retentionSeconds != slot.retentionSeconds) {
                slot.keptByDiskFloor = false;
                slot.floorCutTime = 0;
            }
            slot.retentionSeconds = retentionSeconds;
        }
    }
    ReadStore();
    for (Slot& slot : slots_)
        slot.fileLimit = ::FileLimit(slot.retentionSeconds, SaveIntervalMs());
    reloadRequested_ = false;
    loaded_ = true;
    return true;
}

void ArchiveKeeper::ReadStore()
{
    // A store that cannot be read now leaves what was read before.
    if (store_) {
        if (const std::optional<FreeSpaceFloor> floor = ReadFreeSpaceFloor(*store_))
            floorKeeper_.SetFloor(*floor);
        if (std::optional<std::vector<ArchiveOwner>> others = ReadOtherCopiesArchives(*store_, cameraNumber_))
            otherCopiesArchives_ = std::move(*others);
    }
    censusReadAt_ = std::chrono::steady_clock::now();
    std::vector<ArchiveOwner> owners;
    for (int i = 0; i < kSlotCount; ++i)
        owners.push_back({slots_[i].folder, cameraNumber_, i, slots_[i].staticPath});
    owners.insert(owners.end(), otherCopiesArchives_.begin(), otherCopiesArchives_.end());
    floorKeeper_.SetArchives(std::move(owners));
}

ArchiveKeeper::PassEnd ArchiveKeeper::ScanArchives()
{
    // A reload that cannot get the settings lock is not tried again within this count;
    // its request stays for the next timer tick.
    bool reloadRefused = false;
    for (int slot = 0; loaded_ && slot < kSlotCount; ++slot) {
        if (!IsActive(slot) || slots_[slot].scanned)
            continue;
        switch (ScanSlot(slot, reloadRefused)) {
        case ScanEnd::Counted:
            break;
        case ScanEnd::Restart:
            slot = -1;
            break;
        case ScanEnd::Stopped:
            return PassEnd::Stopped;
        }
    }
    return PassEnd::Done;
}

ArchiveKeeper::ScanEnd ArchiveKeeper::ScanSlot(int index, bool& reloadRefused)
{
    Slot& slot = slots_[index];
    const int meter = ControlId::kArchiveMeter + index;
    display_.SetMeterRange(meter, 0, slot.expectedCount);
    display_.SetMeterPosition(meter, 0);

    std::vector<ArchiveEntry> entries = ListArchiveEntries(slot.folder, cameraNumber_, SlotLetter(index));
    int32_t count = 0;
    int64_t totalBytes = 0;
    int32_t lastSize = 0;
    for (const ArchiveEntry& entry : entries) {
        ++count;
        display_.SetMeterPosition(meter, count);
        display_.SetText(meter, StringPrintf("Reading Archive %d of %d", count, slot.expectedCount));
        totalBytes += entry.sizeBytes;
        lastSize = Low32(entry.sizeBytes);

        Pump();
        if (stopRequested_)
            return ScanEnd::Stopped;
        if (reloadRequested_ && !reloadRefused) {
            if (ReloadArchiveSettings())
                return ScanEnd::Restart;
            reloadRefused = true;
        }
    }
    settings_.Stats.StoreScanResult(index, count, totalBytes, lastSize);
    slot.scanned = true;
    slot.listing.Keep(slot.folder, cameraNumber_, SlotLetter(index), std::move(entries));
    return ScanEnd::Counted;
}

ArchiveKeeper::PassEnd ArchiveKeeper::PruneArchives()
{
    for (int slot = 0; loaded_ && slot < kSlotCount; ++slot) {
        if (IsActive(slot) && PruneSlot(slot) == PassEnd::Stopped)
            return PassEnd::Stopped;
    }
    return loaded_ ? HoldFreeSpaceFloor() : PassEnd::Done;
}

ArchiveKeeper::PassEnd ArchiveKeeper::HoldFreeSpaceFloor()
{
    // Copies start and change their folders while this one runs.
    if (std::chrono::steady_clock::now() - censusReadAt_ >= kCensusAge)
        ReadStore();
    floorKeeper_.Hold([this](const ArchiveOwner& owner, const FloorImage& image) { TakeFloorDeletion(owner, image); },
                      [this] {
                          Pump();
                          return stopRequested_ || reloadRequested_;
                      });
    return stopRequested_ ? PassEnd::Stopped : PassEnd::Done;
}

void ArchiveKeeper::TakeFloorDeletion(const ArchiveOwner& owner, const FloorImage& image)
{
    motionSweeper_.ImageDeleted(owner.folder, owner.cameraNumber, owner.slot, image.parts.timeValue);
    // Another copy's keeper meets the image gone and its counts follow.
    if (owner.cameraNumber != cameraNumber_)
        return;
    Slot& slot = slots_[owner.slot];
    settings_.Stats.RecordDeletedFile(owner.slot, image.sizeBytes);
    slot.listing.Forget(image.name);
    const int64_t retainedSince = int64_t(std::time(nullptr)) - slot.retentionSeconds;
    if (int64_t(image.parts.timeValue) <= retainedSince)
        return;
    slot.keptByDiskFloor = true;
    slot.floorCutTime = std::max(slot.floorCutTime, image.parts.timeValue);
    floorLog_.Tell(cameraNumber_, owner.slot, DiskFloorStatus(slot), std::chrono::steady_clock::now());
}

bool ArchiveKeeper::DiskFull(const Slot& slot, int32_t lastSizeBytes) const
{
    const std::optional<int64_t> availableBytes = floorKeeper_.AvailableBytes(slot.folder);
    return slot.archiving && availableBytes && *availableBytes < std::max<int64_t>(lastSizeBytes, 1);
}

std::string ArchiveKeeper::DiskFloorStatus(const Slot& slot) const
{
    return DiskFloorStatusText(std::max<int64_t>(int64_t(std::time(nullptr)) - slot.floorCutTime, 0),
                               slot.retentionSeconds);
}

ArchiveKeeper::PassEnd ArchiveKeeper::PruneSlot(int index)
{
    Slot& slot = slots_[index];
    const int meter = ControlId::kArchiveMeter + index;
    const std::optional<int32_t> fileCount = settings_.Stats.FileCount(index);
    const std::optional<int64_t> usedBytes = settings_.Stats.TotalBytes(index);
    const std::optional<int32_t> lastSize = settings_.Stats.LastFileSize(index);
    // Statistics that cannot be read now are reported and acted on at the next pass.
    if (!fileCount || !usedBytes || !lastSize)
        return PassEnd::Done;
    const int32_t n = *fileCount;
    const int32_t limit = slot.fileLimit;

    const double forecastBytes = double(limit) * double(*lastSize);
    display_.SetText(ControlId::kForecastText + index,
                     "Forecast Disk Usage: " + FormatSizeText(forecastBytes) + ", Used so far: "
                         + FormatSizeText(double(*usedBytes)));
    // Until the archive holds its whole retention again, the disk decided its length.
    if (n >= limit) {
        slot.keptByDiskFloor = false;
        slot.floorCutTime = 0;
    }
    settings_.Stats.SetKeptByDiskFloor(index, slot.keptByDiskFloor);
    if (DiskFull(slot, *lastSize)) {
        display_.SetText(meter, kDiskFullStatus);
        diskFullLog_.Tell(cameraNumber_, index, kDiskFullStatus, std::chrono::steady_clock::now());
    } else if (slot.keptByDiskFloor) {
        display_.SetText(meter, DiskFloorStatus(slot));
    } else {
        display_.SetText(meter, StringPrintf("Archive %d of %d   [%s]", n, limit,
                                       FormatDuration(double(SaveIntervalMs()), double(n)).c_str()));
    }
    display_.SetMeterRange(meter, 0, std::max(limit, 1));
    display_.SetMeterPosition(meter, n);

    if (n > limit) {
        int32_t excess = n - limit;
        const int32_t initialExcess = excess;
        const bool showProgress = excess > 5;
        if (showProgress) {
            display_.SetMeterPosition(meter, 0);
            display_.SetMeterRange(meter, 0, excess);
        }
        ArchiveListingCache& listing = slot.listing;
        bool hasEntry = listing.BeginPass(slot.folder, cameraNumber_, SlotLetter(index));
        TakeNewCount(index, excess);
        while (hasEntry && !stopRequested_ && excess > 0) {
            if (showProgress) {
                // A new count can find more files than the pass began with.
                display_.SetMeterPosition(meter, std::max(initialExcess - excess, 0));
                display_.SetText(meter, StringPrintf("Resizing Archive %d of %d", limit + excess, limit));
            }
            const ArchiveEntry& entry = listing.Current();
            const int64_t sizeBytes = entry.sizeBytes;
            // A file someone else removed was counted all the same: it leaves the count
            // as a deletion does, or newer files would be deleted in its place.
            if (unlink(ArchiveEntryPath(slot.folder, entry.name).c_str()) == 0 || errno == ENOENT) {
                --excess;
                settings_.Stats.RecordDeletedFile(index, sizeBytes);
                if (const std::optional<ArchiveNameParts> parts = ParseArchiveFileName(entry.name))
                    motionSweeper_.ImageDeleted(slot.folder, cameraNumber_, index, parts->timeValue);
                listing.DropCurrent();
            } else {
                listing.KeepCurrent();
            }

            Pump();
            if (stopRequested_)
                return PassEnd::Stopped;
            // Asked only while files remain to delete, as it may list the folder.
            if (reloadRequested_ || excess <= 0)
                break;
            hasEntry = listing.HasCurrent();
            TakeNewCount(index, excess);
        }
    }
    display_.Invalidate(meter, true);
    return PassEnd::Done;
}

void ArchiveKeeper::TakeNewCount(int index, int32_t& excess)
{
    const std::optional<ArchiveListingCache::FolderTotals> totals = slots_[index].listing.TakeNewListingTotals();
    if (!totals)
        return;
    // Files removed by someone else and never met in a kept listing leave the count too
    // high; a new listing is a count of the folder as it is now.
    settings_.Stats.StoreScanResult(index, totals->count, totals->bytes, Low32(totals->lastSizeBytes));
    excess = totals->count - slots_[index].fileLimit;
}
