/*
 * Steps through one slot's archive files in order, remembering which are gone so that a later pass
 * can start from the same listing. A pass opens with BeginPass; the caller then ends the current
 * entry with DropCurrent or KeepCurrent and asks HasCurrent before touching the next one. entries_
 * and dropped_ are parallel, so both are replaced together. first_ carries over between passes,
 * while index_ is the position within one.
 */
#include "ostrevo/archive/archive_listing_cache.h"

#include <algorithm>
#include <utility>

void ArchiveListingCache::Keep(const std::string& folder, int cameraNumber, char slotLetter,
                               std::vector<ArchiveEntry> oldestFirst)
{
    folder_ = folder;
    cameraNumber_ = cameraNumber;
    slotLetter_ = slotLetter;
    entries_ = std::move(oldestFirst);
    dropped_.assign(entries_.size(), false);
    first_ = 0;
    index_ = 0;
    newListingTotals_.reset();
}

void ArchiveListingCache::Relist()
{
    entries_ = ListArchiveEntries(folder_, cameraNumber_, slotLetter_);
    dropped_.assign(entries_.size(), false);
    first_ = 0;
    listedInPass_ = true;
    ++listingsMade_;
    FolderTotals totals;
    totals.count = static_cast<int32_t>(entries_.size());
    for (const ArchiveEntry& entry : entries_)
        totals.bytes += entry.sizeBytes;
    if (!entries_.empty())
        totals.lastSizeBytes = entries_.back().sizeBytes;
    newListingTotals_ = totals;
}

std::optional<ArchiveListingCache::FolderTotals> ArchiveListingCache::TakeNewListingTotals()
{
    return std::exchange(newListingTotals_, std::nullopt);
}

void ArchiveListingCache::SkipDropped()
{
    while (index_ < entries_.size() && dropped_[index_])
        ++index_;
}

bool ArchiveListingCache::BeginPass(const std::string& folder, int cameraNumber, char slotLetter)
{
    listedInPass_ = false;
    lastVisited_.clear();
    if (folder != folder_ || cameraNumber != cameraNumber_ || slotLetter != slotLetter_) {
        // Relist reads the folder, camera and slot from the members, so Keep has to store them
        // first.
        Keep(folder, cameraNumber, slotLetter, {});
        Relist();
    } else {
        // Stops at the first entry not dropped: with a dropped, b kept and c dropped, the pass
        // starts at b again, and SkipDropped passes over c later.
        while (first_ < entries_.size() && dropped_[first_])
            ++first_;
        if (first_ == entries_.size())
            Relist();
    }
    index_ = first_;
    return HasCurrent();
}

void ArchiveListingCache::DropCurrent()
{
    lastVisited_ = entries_[index_].name;
    dropped_[index_] = true;
    ++index_;
}

void ArchiveListingCache::Forget(const std::string& name)
{
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), name,
                                        [](const ArchiveEntry& entry, const std::string& wanted) {
                                            return ArchiveNameLess(entry.name, wanted);
                                        });
    // lower_bound gives the first entry not before the name, so for an unlisted name it lands on
    // another entry or the end, and nothing may be marked.
    if (found != entries_.end() && found->name == name)
        dropped_[static_cast<size_t>(found - entries_.begin())] = true;
}

void ArchiveListingCache::KeepCurrent()
{
    lastVisited_ = entries_[index_].name;
    ++index_;
}

bool ArchiveListingCache::HasCurrent()
{
    SkipDropped();
    if (index_ < entries_.size())
        return true;
    if (listedInPass_)
        return false;
    // Files saved since the kept listing follow the ones visited.
    Relist();
    // The last visited file may be deleted and missing here, so the search is by order, not by
    // match. Files that could not be deleted sort at or before it and are not visited twice in one
    // pass.
    const auto next = std::upper_bound(entries_.begin(), entries_.end(), lastVisited_,
                                       [](const std::string& name, const ArchiveEntry& entry) {
                                           return ArchiveNameLess(name, entry.name);
                                       });
    index_ = static_cast<size_t>(next - entries_.begin());
    return index_ < entries_.size();
}
