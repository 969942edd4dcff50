// The station killed (SIGKILL) again and again while it saves: no torn image ever stands
// under an archive or static name, the motion index reads whole, and the temporary files
// a crash leaves are removed at the next start, only this copy's own. The real program as
// a child process on the simulated camera, with its store, archives and lock files in a
// temporary folder.

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/complete_jpeg.h"
#include "support/scoped_env.h"
#include "support/station_processes.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

namespace {

class StationCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGstInitialized());
        realDevices = static_cast<int>(EnumerateMonitoredDevices().size());
    }

    std::string Cameras() const { return stations.Cameras(); }
    std::string Archive() const { return stations.Archive(1, 'A'); }
    std::string StaticFile() const { return Cameras() + "/Cam1A.jpg"; }

    // Camera 1 on the simulated camera, saving the static file and an archive file of
    // slot A at the shortest period a station takes.
    void SeedStore()
    {
        stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
            settings.Device = realDevices;
            settings.VideoFormat = "640x480 24 bit";
            settings.SaveEvery = kSaveEveryMinMs;
            settings.Cameras[0].EnableArchving = 1;
            settings.Cameras[0].EnableStaticSave = 1;
            state.VideoOn = 1;
        });
    }

    void StartStation() { station = &stations.Start(); }

    size_t ArchiveCount() const { return ListArchiveNames(Archive(), 1, 'A').size(); }

    // The temporary files of this copy's archive and static file in a folder.
    static std::vector<std::string> OwnTempFiles(const std::string& folder)
    {
        static const std::regex own(R"(\.(\d+-Cam1A\.jpg|Cam1A\.jpg)\.\d+\.\d+\.tmp)");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, own))
                names.push_back(name);
        }
        return names;
    }

    ScopedEnv simulated{"OSTREVO_SIMULATED_DEVICES", "1"};
    StationProcesses stations;
    int realDevices = 0;
    QProcess* station = nullptr;
};

TEST_F(StationCrashTest, KilledWhileSavingLeavesOnlyWholeImagesAndItsLeftoversGoAtTheNextStart)
{
    SeedStore();
    std::mt19937 random(2024);
    constexpr int kKills = 10;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        StartStation();
        const size_t before = ArchiveCount();
        ASSERT_TRUE(WaitUntil([&] { return ArchiveCount() >= before + 3; }, 60000)) << "the station does not save";
        // A random moment within a frame's save.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
        station->kill();
        ASSERT_TRUE(station->waitForFinished(10000));
    }

    const std::vector<std::string> names = ListArchiveNames(Archive(), 1, 'A');
    for (const std::string& name : names)
        EXPECT_TRUE(IsCompleteJpegFile(ArchiveEntryPath(Archive(), name))) << name;
    EXPECT_TRUE(IsCompleteJpegFile(StaticFile()));
    // The motion index reads whole: a kill between an image's rename and its record
    // leaves at most that one image of each run unmarked.
    const std::vector<MotionRecord> records = ReadMotionIndex(Archive(), 1, 'A');
    size_t marked = 0;
    for (const std::string& name : names) {
        const ArchiveNameParts parts = *ParseArchiveFileName(name);
        marked += std::count_if(records.begin(), records.end(), [&](const MotionRecord& record) {
            return record.timeValue == parts.timeValue && record.counter == uint32_t(parts.counter);
        });
    }
    EXPECT_GE(marked + kKills, names.size());
    EXPECT_EQ(records.size(), marked) << "no record without its image";

    // Left by crashes of this copy (whether or not a kill above left some), and files that
    // are not its own: another copy's, and names that only look alike.
    const std::vector<std::string> own = {Archive() + ".17341886450-Cam1A.jpg.999999.3.tmp",
                                          Cameras() + "/.Cam1A.jpg.999999.4.tmp"};
    const std::vector<std::string> others = {Archive() + ".17341886450-Cam2A.jpg.999999.3.tmp",
                                             Cameras() + "/.Cam2A.jpg.999999.4.tmp",
                                             Cameras() + "/.Cam1A.jpg.999999.tmp",
                                             Cameras() + "/notes.txt"};
    for (const std::string& path : own)
        std::ofstream(path) << "partial";
    for (const std::string& path : others)
        std::ofstream(path) << "kept";

    StartStation();
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(own[0]) && !std::filesystem::exists(own[1]); }, 60000));
    const size_t running = ArchiveCount();
    ASSERT_TRUE(WaitUntil([&] { return ArchiveCount() > running; }, 60000)) << "the station saves again";
    station->terminate();
    ASSERT_TRUE(station->waitForFinished(60000));
    EXPECT_EQ(station->exitCode(), 0);

    EXPECT_EQ(OwnTempFiles(Archive()), std::vector<std::string>{});
    EXPECT_EQ(OwnTempFiles(Cameras()), std::vector<std::string>{});
    for (const std::string& path : others)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    for (const std::string& name : ListArchiveNames(Archive(), 1, 'A'))
        EXPECT_TRUE(IsCompleteJpegFile(ArchiveEntryPath(Archive(), name))) << name;
}

} // namespace
