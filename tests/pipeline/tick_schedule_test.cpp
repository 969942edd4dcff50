#include "ostrevo/pipeline/tick_schedule.h"

#include <gtest/gtest.h>

TEST(TickSchedule, SplitsLongWaitsIntoTicks)
{
    struct Case {
        int64_t periodMs;
        int64_t elapsedMs;
        TickSchedule expected;
    };
    const Case cases[] = {
        {1000, 50, {50, 10}},  // 950: 50 ms, then nine 100 ms ticks
        {1000, 1200, {0, 0}},  // late: at once
        {1000, 900, {100, 0}}, // exactly 100: one timer
        {1000, 899, {1, 2}},   // 101: 1 ms, then one tick
        {250, 0, {50, 3}},
        {100, 0, {100, 0}},
        {0, 0, {0, 0}},
        {60000, 7, {93, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduleNextTick(c.periodMs, c.elapsedMs), c.expected) << c.periodMs << " " << c.elapsedMs;
}
