/*
 * Turns the time left until the next frame into a first timer and a tick count.
 */
#include "ostrevo/pipeline/tick_schedule.h"

#include <algorithm>
#include <limits>

TickSchedule ScheduleNextTick(int64_t periodMs, int64_t elapsedMs)
{
    const int64_t waitMs = std::clamp<int64_t>(periodMs - elapsedMs, 0, std::numeric_limits<int32_t>::max());
    if (waitMs <= kTickMs)
        return {static_cast<int32_t>(waitMs), 0};
    // 250 ms left gives {50, 3}: waits of 50, 100 and 100 ms.
    return {static_cast<int32_t>(waitMs % kTickMs), static_cast<int32_t>(waitMs / kTickMs + 1)};
}
