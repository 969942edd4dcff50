#pragma once
// When the image worker's next frame is due. Waits longer than 100 ms are split into
// 100 ms ticks so that a stop or reload is noticed within about 100 ms: the first timer
// covers the remainder, and the frame is processed after ticksToWait further ticks (the
// tick that ends the remainder counts).

#include <cstdint>

struct TickSchedule {
    int32_t firstTimerMs = 0;
    int32_t ticksToWait = 0;

    bool operator==(const TickSchedule&) const = default;
};

inline constexpr int32_t kTickMs = 100;

// periodMs: the target spacing of frame starts; elapsedMs: the time the frame took.
TickSchedule ScheduleNextTick(int64_t periodMs, int64_t elapsedMs);
