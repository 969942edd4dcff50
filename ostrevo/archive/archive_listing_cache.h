#pragma once
// What the keeper last listed of one slot's archive, oldest first, so that a pruning
// pass takes the next oldest file without listing the whole folder again. At one save
// per second and a day's retention the folder holds 86,400 files while a pass deletes
// about one; the folder is listed again only when the kept entries run out or the
// folder changes. A pass visits the files in the order a fresh listing would give.
// Each new listing is also a fresh count of the folder, which the keeper takes over.
// Used by the keeper's thread only.

#include "common/archive_layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ArchiveListingCache {
public:
    // What one listing found in the folder.
    struct FolderTotals {
        int32_t count = 0;
        int64_t bytes = 0;
        int64_t lastSizeBytes = 0; // of the newest file; 0 when there is none
    };

    // Keeps a listing just made (the scan's), sorted oldest first.
    void Keep(const std::string& folder, int cameraNumber, char slotLetter, std::vector<ArchiveEntry> oldestFirst);

    // Starts a pass over the slot's files, oldest first: from what is kept when it was
    // listed from this folder for this camera and slot and is not used up, else from a
    // new listing. False when there is no file at all.
    bool BeginPass(const std::string& folder, int cameraNumber, char slotLetter);

    // The entry the pass is at; only while HasCurrent().
    const ArchiveEntry& Current() const { return entries_[index_]; }
    // After the current entry was deleted or found gone: it is dropped.
    void DropCurrent();
    // After the current entry could not be deleted: the next pass tries it again.
    void KeepCurrent();
    // After the file of that name was deleted outside a pass (for the free-space floor):
    // a pass no longer visits it.
    void Forget(const std::string& name);
    // Whether the pass has an entry to visit. When the kept entries run out the folder
    // is listed once more in the pass, which goes on after the last entry it visited.
    bool HasCurrent();

    // The totals of the listing made since the last call, if BeginPass or HasCurrent
    // listed the folder again; a listing kept from elsewhere (Keep) gives none.
    std::optional<FolderTotals> TakeNewListingTotals();

    size_t ListingsMade() const { return listingsMade_; }

private:
    void Relist();
    void SkipDropped();

    std::string folder_;
    int cameraNumber_ = 0;
    char slotLetter_ = 0;
    // Oldest first; a dropped entry keeps its place and its name, so dropping costs
    // nothing and a name is still found by its place in the order.
    std::vector<ArchiveEntry> entries_;
    std::vector<bool> dropped_;
    size_t first_ = 0; // every entry before it is dropped
    size_t index_ = 0;
    bool listedInPass_ = false;
    std::string lastVisited_;
    size_t listingsMade_ = 0;
    std::optional<FolderTotals> newListingTotals_;
};
