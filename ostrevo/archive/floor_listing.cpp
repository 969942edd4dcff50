/*
 * Collects the deletable archive images of one file system into a single list sorted by age. List
 * first goes through the owners, gathering the static files to spare and grouping the owners by
 * real folder, and then reads each grouped folder once. Files and folders are compared by device
 * and inode, so different paths to the same one count as one.
 */
#include "ostrevo/archive/floor_listing.h"

#include "common/unique_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

using FileId = std::pair<uint64_t, uint64_t>; // device, inode

FileId IdOf(const struct stat& status)
{
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// The owners of one folder, by camera number and slot.
struct FolderOwners {
    std::string path;
    std::map<std::pair<int, int>, size_t> owners;
};

void ListFolder(const FolderOwners& folder, uint64_t device, const std::set<FileId>& staticFiles,
                std::vector<FloorImage>& images)
{
    UniqueDir dir(opendir(folder.path.c_str()));
    if (!dir)
        return;
    const int dirFd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::optional<ArchiveNameParts> parts = ParseArchiveFileName(entry->d_name);
        if (!parts)
            continue;
        // The name alone decides the owner, since several cameras and slots can share a folder. An
        // image of a slot that does not archive here is left out.
        const auto owner = folder.owners.find({parts->cameraNumber, parts->slot});
        if (owner == folder.owners.end())
            continue;
        struct stat status {};
        // Not followed: a link named like an image is not an image, and what it points to
        // may lie outside the folder.
        if (fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
            || static_cast<uint64_t>(status.st_dev) != device || staticFiles.count(IdOf(status)))
            continue;
        // st_blocks counts 512-byte units whatever the file system's block size: a 1,000-byte file
        // filling one 4,096-byte block has 8 of them, so 4,096 bytes come back.
        images.push_back({owner->second, entry->d_name, static_cast<int64_t>(status.st_size),
                          static_cast<int64_t>(status.st_blocks) * 512, *parts});
    }
}

} // namespace

void FloorListing::List(const std::vector<ArchiveOwner>& owners, uint64_t device)
{
    ++listingsMade_;
    images_.clear();
    index_ = 0;

    std::set<FileId> staticFiles;
    // Folders named twice (with and without a trailing "/", through a link) are listed once.
    std::map<FileId, FolderOwners> folders;
    for (size_t i = 0; i < owners.size(); ++i) {
        const ArchiveOwner& owner = owners[i];
        struct stat status {};
        // stat follows links here, so the file a static path leads to is the one spared. It is
        // noted even when the owner's folder is on another file system.
        if (!owner.staticPath.empty() && stat(owner.staticPath.c_str(), &status) == 0)
            staticFiles.insert(IdOf(status));
        if (owner.folder.empty() || stat(owner.folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)
            || static_cast<uint64_t>(status.st_dev) != device)
            continue;
        FolderOwners& folder = folders[IdOf(status)];
        if (folder.path.empty())
            folder.path = owner.folder;
        // emplace leaves an existing entry alone, so when two owners share folder, camera and
        // slot, the first one gets the images.
        folder.owners.emplace(std::make_pair(owner.cameraNumber, owner.slot), i);
    }
    // Reading waits until the owner loop is done, because an image in one folder may be the static
    // file of an owner that comes later.
    for (const auto& [id, folder] : folders)
        ListFolder(folder, device, staticFiles, images_);

    // Time decides first and the counter orders images of the same time; camera and slot then
    // settle ties between slots.
    std::sort(images_.begin(), images_.end(), [](const FloorImage& a, const FloorImage& b) {
        return std::tie(a.parts.timeValue, a.parts.counter, a.parts.cameraNumber, a.parts.slot)
            < std::tie(b.parts.timeValue, b.parts.counter, b.parts.cameraNumber, b.parts.slot);
    });
}
