/*
 * Looks up each image name's time and counter in the sorted records by binary search, leaving a
 * default mark where nothing matches.
 */
#include "viewer/motion_marks.h"

#include "common/archive_layout.h"

#include <algorithm>

std::vector<MotionMark> JoinMotionRecords(const std::vector<std::string>& names,
                                          const std::vector<MotionRecord>& records)
{
    std::vector<MotionMark> marks(names.size());
    const auto before = [](const MotionRecord& record, std::pair<uint32_t, uint32_t> key) {
        return std::pair(record.timeValue, record.counter) < key;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::optional<ArchiveNameParts> parts = ParseArchiveFileName(names[i]);
        if (!parts)
            continue;
        const std::pair<uint32_t, uint32_t> key(parts->timeValue, static_cast<uint32_t>(parts->counter));
        // The search gives the first record not before the key, which may belong to another image:
        // key (100, 2) among (100, 1) and (100, 3) lands on (100, 3) and stays unknown.
        const auto found = std::lower_bound(records.begin(), records.end(), key, before);
        if (found != records.end() && found->timeValue == key.first && found->counter == key.second)
            marks[i] = {true, found->motion, found->level};
    }
    return marks;
}
