#include "viewer/archive_list.h"

#include "common/lock_wait.h"

// A wait that expires (it never should: the lock is held for one copy) skips the work,
// as every shared lock of the programs does.

void ArchiveList::Clear()
{
    if (const auto lock = LockWithWait(mutex_)) {
        names_.clear();
        totalBytes_ = 0;
    }
}

void ArchiveList::Append(std::string name, int64_t sizeBytes)
{
    if (const auto lock = LockWithWait(mutex_)) {
        names_.push_back(std::move(name));
        totalBytes_ += sizeBytes;
    }
}

int ArchiveList::Count() const
{
    const auto lock = LockWithWait(mutex_);
    return lock ? static_cast<int>(names_.size()) : 0;
}

int64_t ArchiveList::TotalBytes() const
{
    const auto lock = LockWithWait(mutex_);
    return lock ? totalBytes_ : 0;
}

ArchiveList::Pick ArchiveList::At(int position) const
{
    Pick pick;
    const auto lock = LockWithWait(mutex_);
    if (!lock)
        return {0, -1, {}};
    pick.count = static_cast<int>(names_.size());
    if (position >= pick.count)
        position = pick.count - 1;
    else if (position < 0)
        position = 0;
    pick.position = position;
    if (pick.count > 0)
        pick.name = names_[static_cast<size_t>(position)];
    return pick;
}
