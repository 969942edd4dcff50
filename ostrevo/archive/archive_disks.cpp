/*
 * Groups the owners' folders by the device number the space query reports, measuring each device
 * when its first reachable folder turns up.
 */
#include "ostrevo/archive/archive_disks.h"

#include "ostrevo/archive/floor_listing.h"

#include <algorithm>
#include <map>

std::vector<ArchiveDisk> SurveyArchiveDisks(const std::vector<ArchiveOwner>& owners, const DiskSpaceQuery& query)
{
    std::vector<ArchiveDisk> disks;
    std::map<uint64_t, size_t> diskOfDevice;
    for (const ArchiveOwner& owner : owners) {
        const std::optional<DiskSpace> space = query(owner.folder);
        if (!space)
            continue;
        // The index is that of the entry pushed next; a known device keeps its old one, so devices
        // 7, 9, 7 give 0, 1, 0.
        const auto [it, added] = diskOfDevice.emplace(space->device, disks.size());
        if (added) {
            disks.push_back({{}, space->totalBytes, space->availableBytes, 0});
            FloorListing listing;
            // Takes all owners, not just this one, so one listing per device is enough.
            listing.List(owners, space->device);
            for (; listing.HasCurrent(); listing.Advance())
                disks.back().archiveBytes += listing.Current().sizeBytes;
        }
        std::vector<std::string>& folders = disks[it->second].folders;
        if (std::find(folders.begin(), folders.end(), owner.folder) == folders.end())
            folders.push_back(owner.folder);
    }
    return disks;
}
