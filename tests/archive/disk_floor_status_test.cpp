// The texts and the log line of a slot whose archive the disk, not the retention, cut.

#include "ostrevo/archive/disk_floor_status.h"

#include "common/size_text.h"

#include <gtest/gtest.h>

namespace {

// Checks exact status texts against a table of kept and retention seconds, then the shortening of
// a duration text, then the log's hourly limit. The log test hands in its own time points and
// collects the lines through a callback, so an hour passes without waiting.
struct StatusCase {
    int64_t keptSeconds;
    int64_t retentionSeconds;
    const char* text;
};

class DiskFloorStatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DiskFloorStatusTextTest, ShowsHowFarBackTheArchiveReachesAndTheRetentionWithoutTheirZeroParts)
{
    const StatusCase& c = GetParam();
    EXPECT_EQ(DiskFloorStatusText(c.keptSeconds, c.retentionSeconds), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFloorStatusTextTest,
    ::testing::Values(StatusCase{(2 * 24 + 3) * 3600, 7 * 86400, "Archive kept 2days 3hr of 7days: disk floor"},
                      StatusCase{125, 3600 + 60, "Archive kept 2min 5sec of 1hr 1min: disk floor"},
                      StatusCase{0, 300, "Archive kept 0sec of 5min: disk floor"}));

TEST(ShortDurationText, DropsTheZeroPartsOfTheDurationText)
{
    // 1000 ms times 86400 is one day, so only the days part is left.
    EXPECT_EQ(ShortDurationText(FormatDuration(1000, 86400)), "1days");
    EXPECT_EQ(ShortDurationText("0days 10hr 0min 5sec"), "10hr 5sec");
    // With every part zero the seconds stay, so the text is never empty.
    EXPECT_EQ(ShortDurationText(FormatDuration(1000, 0)), "0sec");
}

TEST(DiskFloorLog, WritesEachSlotAtMostOnceAnHour)
{
    std::vector<std::string> lines;
    DiskFloorLog log([&](const std::string& line) { lines.push_back(line); });
    const DiskFloorLog::Clock::time_point start{};
    using std::chrono::minutes;
    struct Told {
        int slot;
        DiskFloorLog::Clock::time_point at;
        bool written;
    };
    // Each slot has its own hour, and exactly 60 minutes is enough: A reopens at 60, B, first
    // written at 59, at 119. The refused call at 59 must not restart A's hour, or the one at 60
    // would fail.
    const std::vector<Told> told{{0, start, true},
                                 {0, start + minutes(59), false},
                                 {1, start + minutes(59), true},
                                 {0, start + minutes(60), true},
                                 {0, start + minutes(61), false},
                                 {1, start + minutes(119), true}};
    for (const Told& t : told) {
        const size_t before = lines.size();
        log.Tell(3, t.slot, "status", t.at);
        EXPECT_EQ(lines.size() > before, t.written) << "slot " << t.slot;
    }
    EXPECT_EQ(lines.front(), "Camera 3A: status");
    EXPECT_EQ(lines[1], "Camera 3B: status");
}

} // namespace
