/*
 * Cleans up index files after their images are deleted. ImageDeleted turns the image's time into a
 * span and starts a sweep when that span is later than the slot's last one; the sweep checks each
 * older index against the images on disk.
 */
#include "ostrevo/archive/motion_index_sweeper.h"

#include "common/archive_layout.h"
#include "common/motion_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

void MotionIndexSweeper::ImageDeleted(const std::string& folder, int cameraNumber, int slot, uint32_t timeValue)
{
    const uint32_t span = MotionIndexSpanStart(timeValue);
    const auto [swept, added] = sweptBefore_.try_emplace({folder, cameraNumber, slot}, 0);
    // A new slot starts at 0 and is swept at its first deletion, whatever the span. After that,
    // deletions in the same or an earlier span return here.
    if (!added && swept->second >= span)
        return;
    RemoveSpentMotionIndexes(folder, cameraNumber, slot, span);
    swept->second = span;
}

void RemoveSpentMotionIndexes(const std::string& folder, int cameraNumber, int slot, uint32_t before)
{
    const char letter = static_cast<char>('A' + slot);
    for (const uint32_t span : ListMotionIndexSpans(folder, cameraNumber, letter)) {
        if (span >= before)
            continue;
        const std::string path = folder + "/" + MotionIndexName(span, cameraNumber, letter);
        const std::vector<MotionRecord> records = ReadMotionIndexFile(path, span);
        // One recorded image still on disk keeps the index file. With no records any_of is false,
        // so the file is removed.
        const bool imageLeft = std::any_of(records.begin(), records.end(), [&](const MotionRecord& record) {
            struct stat status {};
            return lstat(ArchiveFileName(folder, record.timeValue, static_cast<int>(record.counter), cameraNumber, slot)
                             .c_str(),
                         &status)
                == 0;
        });
        if (!imageLeft)
            unlink(path.c_str());
    }
}
