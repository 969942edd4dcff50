#pragma once
// What a slot says when the disk, not its retention, decided how far back its archive
// reaches: "Archive kept 2days 3hr of 7days: disk floor" on its archive meter, and the
// same, with the camera's name, in the station's log (the standard error stream) at most
// once an hour per slot. Used by the keeper's thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ostrevo/base/slots.h"

// "Archive kept <how far back the archive reaches> of <retention>: disk floor", each span
// as the duration text without its parts that are 0.
std::string DiskFloorStatusText(int64_t keptSeconds, int64_t retentionSeconds);

// FormatDuration's text without its parts that are 0 ("2days 3hr 0min 0sec" → "2days
// 3hr"); "0sec" when all are.
std::string ShortDurationText(const std::string& durationText);

class DiskFloorLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::hours kQuietTime{1};

    // The line goes to the standard error stream unless another writer is given.
    explicit DiskFloorLog(std::function<void(const std::string&)> write = {});

    // Writes "Camera <N><letter>: <status>" unless the slot wrote within the last hour.
    void Tell(int cameraNumber, int slot, const std::string& status, Clock::time_point now);

private:
    std::function<void(const std::string&)> write_;
    std::array<std::optional<Clock::time_point>, kSlotCount> lastWritten_;
};
