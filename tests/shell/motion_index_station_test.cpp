// The whole station writing the motion index while it archives the simulated camera's
// moving ball, and the viewer's join reading it: each image's record holds the level the
// station measured for it; the images the keeper deletes, and their hour's index file, are
// gone from what the viewer shows.

#include "ostrevo/shell/station.h"

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "support/archive_files.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/wait_until.h"
#include "viewer/motion_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

constexpr int kTriggerLevel = 3;

class MotionIndexStationTest : public InProcessStationTest<RecordingDisplay> {
protected:
    int DeviceIndex(const std::string& name) const
    {
        const auto& entries = station->Device().Devices().Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }
};

TEST_F(MotionIndexStationTest, RecordsHoldTheMeasuredLevelsAndGoWithTheirImages)
{
    const std::string archive = dir.File("Camera1A");
    std::filesystem::create_directories(archive);
    SeedStore([&](StationSettings& settings, StationPersistentState&) {
        settings.SaveEvery = 200;
        settings.Cameras[0].EnableArchving = 1;
        settings.Cameras[0].ArchivePath = archive + "/";
        settings.Cameras[0].TriggerLevel = kTriggerLevel;
        settings.Cameras[0].Days = 0;
        settings.Cameras[0].Hours = 0;
        settings.Cameras[0].Minutes = 1;
    });
    // A full archive from before: a minute at 200 ms is 300 images, 5 of them two hours
    // ago and the rest an hour ago, each with its record. Every new image makes the
    // keeper delete the oldest.
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t oldHour = MotionIndexSpanStart(now - 7200);
    const uint32_t lastHour = MotionIndexSpanStart(now - 3600);
    for (uint32_t i = 0; i < 300; ++i) {
        const uint32_t time = i < 5 ? oldHour + i : lastHour + i;
        std::ofstream(ArchiveFileName(archive, time, 0, 1, 0)) << "old";
        ASSERT_TRUE(AppendMotionRecord(archive, 1, 0, {time, 0, 200, true}));
    }
    const auto isNew = [&](const std::string& name) { return ParseArchiveFileName(name)->timeValue >= now; };

    Station& s = MakeStation();
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "320x240 24 bit", -1));
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> names = ArchiveNamesIn(archive, 1, 0);
        return std::count_if(names.begin(), names.end(), isNew) >= 8;
    }));
    ExitStation();

    std::vector<std::string> names = ArchiveNamesIn(archive, 1, 0);
    ASSERT_FALSE(isNew(names.front())) << "the keeper deleted some of the old images, not all";
    EXPECT_FALSE(std::filesystem::exists(archive + "/" + MotionIndexName(oldHour, 1, 'A')))
        << "the old hour's images are all deleted, and so is its index";
    EXPECT_TRUE(std::filesystem::exists(archive + "/" + MotionIndexName(lastHour, 1, 'A')));
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& name) { return !isNew(name); }),
                names.end());
    const std::vector<MotionMark> marks = JoinMotionRecords(names, ReadMotionIndex(archive, 1, 'A'));
    std::set<int> measured;
    for (const std::string& text : display.TextsOf(ControlId::kMotionMeter)) {
        int level = -1;
        if (std::sscanf(text.c_str(), "Motion Detection Meter: %d", &level) == 1)
            measured.insert(level);
    }
    bool motionSeen = false;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(marks[i].known) << "every image the station saved has its record";
        EXPECT_TRUE(measured.count(marks[i].level)) << "a level the meter showed";
        EXPECT_EQ(marks[i].motion, marks[i].level >= kTriggerLevel);
        motionSeen = motionSeen || marks[i].motion;
    }
    EXPECT_TRUE(motionSeen) << "the ball moves";
}

} // namespace
