#include "ostrevo/archive/free_space_keeper.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

void FreeSpaceKeeper::SetArchives(std::vector<ArchiveOwner> owners)
{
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

void FreeSpaceKeeper::Hold(const DeletedImage& deleted, const PassEnds& passEnds)
{
    std::set<std::string> askedFolders;
    std::set<uint64_t> visited;
    for (const ArchiveOwner& owner : owners_) {
        if (!askedFolders.insert(owner.folder).second)
            continue;
        const std::optional<DiskSpace> space = query_(owner.folder);
        if (!space || !visited.insert(space->device).second)
            continue;
        if (!HoldFileSystem(*space, deleted, passEnds))
            return;
    }
}

bool FreeSpaceKeeper::HoldFileSystem(const DiskSpace& space, const DeletedImage& deleted,
                                     const PassEnds& passEnds)
{
    const int64_t floorBytes = FloorBytes(floor_, space.totalBytes);
    const int64_t availableBytes = space.availableBytes;
    if (availableBytes >= floorBytes)
        return true;
    FloorListing& listing = listings_[space.device];
    bool listedInPass = false;
    int64_t givenBackBytes = 0;
    while (availableBytes + givenBackBytes < floorBytes) {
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
            givenBackBytes += image.allocatedBytes;
            deleted(owner, image);
        }
        listing.Advance();
        if (passEnds())
            return false;
    }
    return true;
}
