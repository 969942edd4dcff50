#pragma once
// The archive images on one file system, oldest first by the time in their names, across
// every archive folder on it and every camera slot of every station copy that archives
// there: the order in which the free-space floor takes them. Only images whose names the
// station writes, of a slot whose folder this is, regular files (no links, no folders) on
// this file system and no slot's static file, are listed. The listing is kept between
// passes: images saved since are newer than every listed one, so the kept entries stay
// the oldest until they run out. Used by the keeper's thread only.

#include "common/archive_layout.h"
#include "ostrevo/archive/archive_census.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FloorImage {
    size_t owner = 0; // index into the owners listed
    std::string name;
    int64_t sizeBytes = 0;
    int64_t allocatedBytes = 0; // what deleting it gives back
    ArchiveNameParts parts;
};

class FloorListing {
public:
    // Lists the images of the owners whose folders are on the file system `device`.
    void List(const std::vector<ArchiveOwner>& owners, uint64_t device);

    bool HasCurrent() const { return index_ < images_.size(); }
    const FloorImage& Current() const { return images_[index_]; }
    // The current image is done with: deleted, found gone, or left for a later listing.
    void Advance() { ++index_; }

    // How often the file system was listed: once per run of the kept entries.
    size_t ListingsMade() const { return listingsMade_; }

private:
    std::vector<FloorImage> images_;
    size_t index_ = 0;
    size_t listingsMade_ = 0;
};
