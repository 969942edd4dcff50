/*
 * Keeps archive file names in memory with a parallel list of times, a byte total and optional
 * motion marks, and answers lookups by position, time and motion. One mutex guards all of it, and
 * queries return copies, so callers hold no references into the list. Append keeps the times from
 * decreasing, which the binary searches in NearestTo and Between depend on.
 */
#include "viewer/archive_list.h"

#include "common/archive_layout.h"
#include "common/lock_wait.h"

#include <algorithm>

// A wait that expires (it never should: the lock is held for one copy) skips the work,
// as every shared lock of the programs does.

void ArchiveList::Clear()
{
    if (const auto lock = LockWithWait(mutex_)) {
        names_.clear();
        times_.clear();
        marks_.clear();
        totalBytes_ = 0;
    }
}

void ArchiveList::Append(std::string name, int64_t sizeBytes)
{
    const std::optional<ArchiveNameParts> parts = ParseArchiveFileName(name);
    if (const auto lock = LockWithWait(mutex_)) {
        const uint32_t previous = times_.empty() ? 0 : times_.back();
        // A name that does not parse takes the previous time, and an earlier time is raised to it,
        // so 100, unparsed, 90, 120 is stored as 100, 100, 100, 120. This keeps times_ sorted and
        // as long as names_.
        times_.push_back(parts ? std::max(parts->timeValue, previous) : previous);
        names_.push_back(std::move(name));
        totalBytes_ += sizeBytes;
    }
}

void ArchiveList::SetMotionMarks(std::vector<MotionMark> marks)
{
    // Marks match names by index, so a set of another length, perhaps made before the list
    // changed, is dropped and the old marks stay.
    if (const auto lock = LockWithWait(mutex_); lock && marks.size() == names_.size())
        marks_ = std::move(marks);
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
    // With five names, 9 becomes 4 and -2 becomes 0.
    if (position >= pick.count)
        position = pick.count - 1;
    else if (position < 0)
        position = 0;
    pick.position = position;
    if (pick.count > 0)
        pick.name = names_[static_cast<size_t>(position)];
    return pick;
}

std::optional<uint32_t> ArchiveList::TimeAt(int position) const
{
    const auto lock = LockWithWait(mutex_);
    if (!lock || position < 0 || static_cast<size_t>(position) >= times_.size())
        return std::nullopt;
    return times_[static_cast<size_t>(position)];
}

int ArchiveList::NearestTo(int64_t timeValue) const
{
    const auto lock = LockWithWait(mutex_);
    if (!lock || times_.empty())
        return -1;
    // Compares in 64 bits, so a time outside the uint32_t range is not cut off.
    const auto later = std::lower_bound(times_.begin(), times_.end(), timeValue,
                                        [](uint32_t time, int64_t value) { return int64_t(time) < value; });
    if (later == times_.begin())
        return 0;
    if (later == times_.end())
        return static_cast<int>(times_.size()) - 1;
    const auto earlier = std::prev(later);
    // The first image of the earlier second, so several images of one second start at their first.
    const auto earlierFirst = std::lower_bound(times_.begin(), later, *earlier);
    // A tie goes to the earlier time: with 10, 10, 20 and a request for 15, both are 5 away and
    // the result is index 0.
    const bool earlierIsNearer = timeValue - int64_t(*earlier) <= int64_t(*later) - timeValue;
    return static_cast<int>((earlierIsNearer ? earlierFirst : later) - times_.begin());
}

std::optional<std::pair<int, int>> ArchiveList::Between(int64_t fromTime, int64_t toTime) const
{
    const auto lock = LockWithWait(mutex_);
    if (!lock || fromTime > toTime)
        return std::nullopt;
    const auto first = std::lower_bound(times_.begin(), times_.end(), fromTime,
                                        [](uint32_t time, int64_t value) { return int64_t(time) < value; });
    // Both ends are inclusive: in 10, 10, 20, 30 the range 10 to 20 gives first 0 and end 3,
    // returned as positions 0 and 2.
    const auto end = std::upper_bound(times_.begin(), times_.end(), toTime,
                                      [](int64_t value, uint32_t time) { return value < int64_t(time); });
    if (first >= end)
        return std::nullopt;
    return std::pair(static_cast<int>(first - times_.begin()), static_cast<int>(end - times_.begin()) - 1);
}

std::vector<std::string> ArchiveList::Names() const
{
    const auto lock = LockWithWait(mutex_);
    return lock ? names_ : std::vector<std::string>{};
}

std::vector<uint32_t> ArchiveList::Times() const
{
    const auto lock = LockWithWait(mutex_);
    return lock ? times_ : std::vector<uint32_t>{};
}

std::vector<MotionMark> ArchiveList::Marks() const
{
    const auto lock = LockWithWait(mutex_);
    return lock ? marks_ : std::vector<MotionMark>{};
}

std::optional<int> ArchiveList::NextMotion(int position, int direction) const
{
    const auto lock = LockWithWait(mutex_);
    if (!lock || marks_.empty() || (direction != 1 && direction != -1))
        return std::nullopt;
    // Only the first image of a run counts: marks 0 1 1 0 1 have starts at 1 and 4.
    const auto startsMotion = [this](int i) {
        return marks_[static_cast<size_t>(i)].motion && (i == 0 || !marks_[static_cast<size_t>(i - 1)].motion);
    };
    const int count = static_cast<int>(marks_.size());
    // The given position itself is not tested. Clamping to -1 and count lets a search enter from
    // just outside either end, so -1 going forward begins at 0.
    for (int i = std::clamp(position, -1, count) + direction; i >= 0 && i < count; i += direction) {
        if (startsMotion(i))
            return i;
    }
    return std::nullopt;
}
