/*
 * Deletes old images wherever free space is below the floor, one file system at a time. Hold asks
 * about each distinct folder and passes the first one found on a device to HoldFileSystem, which
 * takes images from that device's kept listing. SetArchives must supply the owners first, as the
 * listings refer to them by index.
 */
#include "ostrevo/archive/free_space_keeper.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

void FreeSpaceKeeper::SetArchives(std::vector<ArchiveOwner> owners)
{
    // An unchanged set keeps its listings. With a changed one, an image's owner index could point
    // at the wrong owner, so they are cleared.
    if (owners == owners_)
        return;
    owners_ = std::move(owners);
    listings_.clear();
}

const FloorListing* FreeSpaceKeeper::Listing(uint64_t device) const
{
    const auto it = listings_.find(device);
    return it == listings_.end() ? nullptr : &it->second;
}

std::optional<int64_t> FreeSpaceKeeper::AvailableBytes(const std::string& folder) const
{
    const auto it = availableBytes_.find(folder);
    return it == availableBytes_.end() ? std::nullopt : std::optional<int64_t>(it->second);
}

void FreeSpaceKeeper::Hold(const DeletedImage& deleted, const PassEnds& passEnds)
{
    availableBytes_.clear();
    std::set<std::string> askedFolders;
    std::map<uint64_t, int64_t> availableOnDevice;
    for (const ArchiveOwner& owner : owners_) {
        if (!askedFolders.insert(owner.folder).second)
            continue;
        const std::optional<DiskSpace> space = query_(owner.folder);
        if (!space)
            continue;
        // Later folders on the same device add nothing and reuse the first one's figure, which
        // HoldFileSystem has raised through the reference by what it deleted.
        const auto [known, added] = availableOnDevice.emplace(space->device, space->availableBytes);
        if (added && !HoldFileSystem(known->second, *space, deleted, passEnds))
            return;
        availableBytes_[owner.folder] = known->second;
    }
}

bool FreeSpaceKeeper::HoldFileSystem(int64_t& availableBytes, const DiskSpace& space, const DeletedImage& deleted,
                                     const PassEnds& passEnds)
{
    const int64_t floorBytes = FloorBytes(floor_, space.totalBytes);
    if (availableBytes >= floorBytes)
        return true;
    FloorListing& listing = listings_[space.device];
    bool listedInPass = false;
    // The running figure is an estimate built from deleted sizes: with a floor of 1,000, 900 free
    // and images of 40, it goes 940, 980, 1,020 and stops after three.
    while (availableBytes < floorBytes) {
        if (!listing.HasCurrent()) {
            // Images saved since the last listing follow the ones it held.
            if (listedInPass)
                return true;
            listing.List(owners_, space.device);
            listedInPass = true;
            if (!listing.HasCurrent())
                return true;
        }
        const FloorImage& image = listing.Current();
        const ArchiveOwner& owner = owners_[image.owner];
        if (unlink(ArchiveEntryPath(owner.folder, image.name).c_str()) == 0) {
            availableBytes += image.allocatedBytes;
            deleted(owner, image);
        }
        // Moves on after a failed unlink too, so one stubborn file cannot hold up the loop;
        // nothing is credited for it.
        listing.Advance();
        if (passEnds())
            return false;
    }
    return true;
}
