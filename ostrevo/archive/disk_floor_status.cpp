/*
 * Builds the message for an archive cut short by the disk floor and limits how often a slot's
 * message reaches the log. The text functions keep no state; the log remembers one time per slot,
 * so a busy slot does not silence another.
 */
#include "ostrevo/archive/disk_floor_status.h"

#include "common/size_text.h"
#include "common/text_format.h"

#include <cstdio>
#include <sstream>

std::string ShortDurationText(const std::string& durationText)
{
    std::istringstream parts(durationText);
    std::string part;
    std::string kept;
    while (parts >> part) {
        // Testing the first character is enough to drop "0min" while "10min" stays.
        if (part.front() == '0')
            continue;
        kept += (kept.empty() ? "" : " ") + part;
    }
    return kept.empty() ? "0sec" : kept;
}

std::string DiskFloorStatusText(int64_t keptSeconds, int64_t retentionSeconds)
{
    return "Archive kept " + ShortDurationText(FormatDuration(1000.0, double(keptSeconds))) + " of "
        + ShortDurationText(FormatDuration(1000.0, double(retentionSeconds))) + ": disk floor";
}

DiskFloorLog::DiskFloorLog(std::function<void(const std::string&)> write) : write_(std::move(write))
{
    if (!write_)
        write_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

void DiskFloorLog::Tell(int cameraNumber, int slot, const std::string& status, Clock::time_point now)
{
    std::optional<Clock::time_point>& last = lastWritten_[slot];
    // A suppressed line leaves the stored time alone: after one at 10:00, a call at 10:30 writes
    // nothing and one at 11:00 writes again.
    if (last && now - *last < kQuietTime)
        return;
    last = now;
    write_(StringPrintf("Camera %d%c: %s", cameraNumber, SlotLetter(slot), status.c_str()));
}
