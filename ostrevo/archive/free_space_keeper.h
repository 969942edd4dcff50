#pragma once
// Holds the free-space floor on every file system that holds archive folders: when less
// than the floor is free there, it deletes the oldest archive images on it first, across
// every camera slot of every station copy archiving there, until the floor is met again.
// A pass asks each file system once and deletes until what the deleted images give back
// covers the shortfall: a file system that shows freed space late is not emptied on the
// way, and one that another program fills meanwhile is met again at the next pass.
// Used by the keeper's thread only.

#include "ostrevo/archive/archive_census.h"
#include "ostrevo/archive/disk_space.h"
#include "ostrevo/archive/floor_listing.h"
#include "ostrevo/settings/free_space_floor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FreeSpaceKeeper {
public:
    // Told of every image the keeper deleted (not of one found already gone).
    using DeletedImage = std::function<void(const ArchiveOwner& owner, const FloorImage& image)>;
    // Asked after every image; true ends the pass.
    using PassEnds = std::function<bool()>;

    explicit FreeSpaceKeeper(DiskSpaceQuery query = QueryDiskSpace) : query_(std::move(query)) {}

    void SetFloor(const FreeSpaceFloor& floor) { floor_ = floor; }
    // The archives to keep the floor for; listings of another set are dropped.
    void SetArchives(std::vector<ArchiveOwner> owners);

    // One pass over the file systems. A file that cannot be deleted is passed over until
    // the file system is listed again.
    void Hold(const DeletedImage& deleted, const PassEnds& passEnds);

    // What the last pass left free on the file system of an archive folder it asked
    // about, with what its deletions give back; nothing for a folder it could not reach.
    std::optional<int64_t> AvailableBytes(const std::string& folder) const;

    // The listing kept of one file system, if any.
    const FloorListing* Listing(uint64_t device) const;

private:
    // False when the pass is to end. availableBytes: what is free after the deletions.
    bool HoldFileSystem(int64_t& availableBytes, const DiskSpace& space, const DeletedImage& deleted,
                        const PassEnds& passEnds);

    DiskSpaceQuery query_;
    FreeSpaceFloor floor_;
    std::vector<ArchiveOwner> owners_;
    std::map<uint64_t, FloorListing> listings_;
    std::map<std::string, int64_t> availableBytes_;
};
