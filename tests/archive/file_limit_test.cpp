#include "ostrevo/archive/file_limit.h"

#include "ostrevo/settings/station_settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

int64_t Retention(int32_t days, int32_t hours, int32_t minutes)
{
    CameraSettings camera;
    camera.Days = days;
    camera.Hours = hours;
    camera.Minutes = minutes;
    return camera.RetentionSeconds();
}

} // namespace

TEST(FileLimit, RetentionAtTheSaveIntervalRoundedUp)
{
    constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t days, hours, minutes;
        int64_t intervalMs;
        int32_t limit;
    };
    const Case cases[] = {
        {0, 0, 5, 1000, 300},
        {1, 0, 0, 1000, 86400},
        {0, 0, 5, 750, 400},
        {0, 0, 5, 333, 901}, // 900.9
        {0, 0, 0, 1000, 0},
        {1, 2, 3, 60000, 1563},
        // No pace to divide by: nothing is pruned rather than everything.
        {0, 0, 5, 0, kUnlimited},
        {0, 0, 0, 0, kUnlimited},
        // Beyond 32 bits: clamped, never wrapped to a negative limit.
        {2000000000, 0, 0, 1, kUnlimited},
        {0, 0, 40000, 1, kUnlimited},
        // A total below zero is an error of the stored value: nothing is pruned.
        {-1, 0, 0, 1000, kUnlimited},
        {0, 0, -5, 1000, kUnlimited},
        {1, 0, -5, 1000, 86100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileLimit(Retention(c.days, c.hours, c.minutes), c.intervalMs), c.limit)
            << c.days << "d " << c.hours << "h " << c.minutes << "m at " << c.intervalMs << " ms";
    }
}
