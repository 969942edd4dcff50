// The station program end to end: the real executable as a child process on the
// simulated devices, with its store, archives and lock files in a temporary folder.

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/shell/camera_number_lock.h"
#include "support/archive_files.h"
#include "support/decoded_jpeg.h"
#include "support/scoped_env.h"
#include "support/station_processes.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace {

// Runs the real station as a child process and judges it from outside, by its archive files,
// stored values, lock files, error stream and exit code. A test seeds the store for a camera
// number if it needs settings, starts the program, polls until the awaited effect shows, then
// stops it and checks what it left behind. Seeding has to come before the start, and stored values
// are read after the stop. The folders and processes belong to the shared stations member, and
// realDevices tells the tests which device index to seed.
class StationProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(StationProcesses::kStationPath));
        ASSERT_TRUE(EnsureGstInitialized());
        // The simulated devices are numbered after the devices counted here: with two found, index
        // 2 is the simulated camera and 3 the simulated capture card.
        realDevices = static_cast<int>(EnumerateMonitoredDevices().size());
    }

    std::string StorePath() const { return stations.StorePath(); }
    std::string LockFolder() const { return stations.LockFolder(); }
    std::string Archive(int camera, char letter) const { return stations.Archive(camera, letter); }
    void SeedStore(int camera, const std::function<void(StationSettings&, StationPersistentState&)>& change)
    {
        stations.SeedStore(camera, change);
    }
    QProcess& StartStation(const QStringList& arguments = {}, const std::map<QString, QString>& environment = {})
    {
        return stations.Start(arguments, environment);
    }
    static int Stop(QProcess& process) { return StationProcesses::Stop(process); }
    int32_t StoredValue(const std::string& key, const std::string& name) const
    {
        return stations.StoredValue(key, name);
    }

    // Probes the lock file by trying to take the lock itself without waiting; a refusal means
    // another holder has it. The file is opened without O_CREAT, so a number that was never used
    // counts as free and the probe leaves no file behind.
    bool CameraNumberHeld(int n) const
    {
        const std::string path = LockFolder() + "/camera-" + std::to_string(n) + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
        // Closing also drops the lock if the probe got it, so the number is free again for a
        // station.
        close(fd);
        return held;
    }

    // Averages all colour bytes with equal weight, on a scale of 0 to 255. An image without pixels
    // gives 0 instead of a division by zero.
    static double MeanGrey(const DecodedJpeg& image)
    {
        double sum = 0;
        for (uint8_t v : image.rgb)
            sum += v;
        return image.rgb.empty() ? 0 : sum / static_cast<double>(image.rgb.size());
    }

    // Declared before stations, so the variable is set before that member is built and is restored
    // only after it is gone.
    ScopedEnv simulated{"OSTREVO_SIMULATED_DEVICES", "1"};
    StationProcesses stations;
    int realDevices = 0;
};

TEST_F(StationProcessTest, ArchivesEveryFrameAndSavesItsStateOnSigterm)
{
    SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = realDevices; // the simulated camera
        settings.VideoFormat = "320x240 24 bit";
        settings.SaveEvery = 200;
        settings.Cameras[0].EnableArchving = 1;
        state.VideoOn = 1;
    });
    QProcess& station = StartStation();
    ASSERT_TRUE(WaitUntil([&] { return ListArchiveNames(Archive(1, 'A'), 1, 'A').size() >= 5; }, 60000));
    EXPECT_EQ(Stop(station), 0);

    // Listed after the stop, so no further file can appear between this count and the comparison
    // with the stored LastArchiveSize.
    const auto names = ListArchiveNames(Archive(1, 'A'), 1, 'A');
    // The whole name must match: at least eleven digits, then the camera and slot, as in
    // 17341886450-Cam1A.jpg.
    const std::regex pattern(R"(\d{10}\d+-Cam1A\.jpg)");
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, pattern)) << name;
        const DecodedJpeg image = DecodeJpegFile(ArchiveEntryPath(Archive(1, 'A'), name));
        EXPECT_TRUE(image.ok) << name;
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 240);
    }
    const std::string slotKey = SlotKeyPath(1, 0);
    EXPECT_EQ(StoredValue(slotKey, "LastArchiveSize"), static_cast<int32_t>(names.size()));
    EXPECT_EQ(StoredValue(ProgramKeyPath(1), "VideoOn"), 1);
}

TEST_F(StationProcessTest, MultiplexedCardFillsEachSelectedSlotFromItsOwnInput)
{
    SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = realDevices + 1; // the simulated capture card
        settings.VideoFormat = "320x240 24 bit";
        settings.EnableMux = 1;
        settings.MuxerSpeed = 100;
        // All four slots may archive, but only A, B and C are selected for the multiplexer below.
        // D must therefore stay empty, which the last check confirms.
        for (int s = 0; s < 4; ++s)
            settings.Cameras[s].EnableArchving = 1;
        for (int s = 0; s < 3; ++s)
            settings.Cameras[s].MuxerInputs = 1;
        state.VideoOn = 1;
    });
    QProcess& station = StartStation();
    ASSERT_TRUE(WaitUntil([&] {
        for (char letter : {'A', 'B', 'C'})
            if (ListArchiveNames(Archive(1, letter), 1, letter).size() < 3)
                return false;
        return true;
    }, 60000));
    EXPECT_EQ(Stop(station), 0);

    std::vector<double> means;
    for (char letter : {'A', 'B', 'C'}) {
        const auto names = ListArchiveNames(Archive(1, letter), 1, letter);
        // The wait above saw at least three files in each of these slots, so back() has a name to
        // return.
        const DecodedJpeg image = DecodeJpegFile(ArchiveEntryPath(Archive(1, letter), names.back()));
        ASSERT_TRUE(image.ok) << letter;
        means.push_back(MeanGrey(image));
    }
    // Each pair must differ by more than 3 grey levels. Two slots fed from the same input would
    // have nearly equal means: 100 and 102, for example, would fail.
    EXPECT_GT(std::fabs(means[0] - means[1]), 3.0);
    EXPECT_GT(std::fabs(means[1] - means[2]), 3.0);
    EXPECT_GT(std::fabs(means[0] - means[2]), 3.0);
    EXPECT_TRUE(ListArchiveNames(Archive(1, 'D'), 1, 'D').empty());
}

TEST_F(StationProcessTest, MissingDeviceReportsTheBuildFailureAndKeepsTheSettings)
{
    SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = realDevices + 40;
        settings.VideoFormat = "640x480 24 bit";
        state.VideoOn = 1;
    });
    QProcess& station = StartStation();
    ASSERT_TRUE(WaitUntil([&] {
        // The wait also ends if the program exits, so an early exit fails at the state check below
        // instead of using up the 30 seconds.
        return stations.ErrorCount(station, "Init Failed: Failed to Add the Device Filter to the GraphBuilder") > 0
               || station.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_EQ(station.state(), QProcess::Running);
    EXPECT_EQ(Stop(station), 0);
    EXPECT_EQ(StoredValue(ProgramKeyPath(1), "Device"), realDevices + 40);
    // Seeded as 1, so the 0 shows that the failed start was saved as video off, while the device
    // choice above stayed as it was.
    EXPECT_EQ(StoredValue(ProgramKeyPath(1), "VideoOn"), 0);
}

TEST_F(StationProcessTest, ArchiveBeyondItsRetentionIsPrunedOldestFirst)
{
    SeedStore(1, [](StationSettings& settings, StationPersistentState&) {
        settings.SaveEvery = 1000;
        settings.Cameras[0].Minutes = 1; // 60 files at one a second
    });
    const auto names = MakeArchiveFiles(Archive(1, 'A'), 1, 0, 0, 75);
    QProcess& station = StartStation();
    // 75 files against a limit of 60 means 15 must go.
    ASSERT_TRUE(WaitUntil([&] { return ListArchiveNames(Archive(1, 'A'), 1, 'A').size() == 60; }, 60000));
    EXPECT_EQ(Stop(station), 0);
    // The survivors must be exactly names 15 to 74, in order; a matching count alone would not
    // show that the oldest went.
    EXPECT_EQ(ListArchiveNames(Archive(1, 'A'), 1, 'A'), std::vector<std::string>(names.begin() + 15, names.end()));
}

TEST_F(StationProcessTest, CopiesTakeTheLowestFreeCameraNumbers)
{
    // Started together, two copies share out numbers 1 and 2.
    QProcess& a = StartStation();
    QProcess& b = StartStation();
    // Either copy may get either number, so only the pair is checked.
    ASSERT_TRUE(WaitUntil([&] { return CameraNumberHeld(1) && CameraNumberHeld(2); }, 30000));
    EXPECT_EQ(Stop(a), 0);
    EXPECT_EQ(Stop(b), 0);

    QProcess& first = StartStation();
    // Waiting for number 1 to be held before starting the second copy fixes which process has
    // which number.
    ASSERT_TRUE(WaitUntil([&] { return CameraNumberHeld(1); }, 30000));
    QProcess& second = StartStation();
    ASSERT_TRUE(WaitUntil([&] { return CameraNumberHeld(2); }, 30000));
    EXPECT_EQ(Stop(first), 0);
    EXPECT_FALSE(CameraNumberHeld(1));
    // Number 2 is still held while 1 is free, so the third copy must fill the gap rather than take
    // 3.
    QProcess& third = StartStation({"-m"});
    ASSERT_TRUE(WaitUntil([&] { return CameraNumberHeld(1); }, 30000));
    EXPECT_EQ(Stop(second), 0);
    EXPECT_EQ(Stop(third), 0);
    // Each copy saved under its own number.
    EXPECT_EQ(StoredValue(ProgramKeyPath(1), "CamView"), 1);
    EXPECT_EQ(StoredValue(ProgramKeyPath(2), "CamView"), 1);
}

TEST_F(StationProcessTest, HundredRunningCopiesLeaveNoNumberAndNothingIsWritten)
{
    // The test process holds these locks itself until the vector is destroyed at the end of the
    // test, so the station finds every number taken.
    std::vector<CameraNumberLock> held;
    std::filesystem::create_directories(stations.File("run"));
    for (int i = 0; i < CameraNumberLock::kMaxCameras; ++i)
        held.push_back(std::move(*CameraNumberLock::Acquire(LockFolder())));
    QProcess& station = StartStation();
    ASSERT_TRUE(station.waitForFinished(30000));
    // Finding no free number is reported but is not a failure exit, unlike the unusable lock
    // folder in the next test.
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_EQ(stations.ErrorCount(station, "You already have 100 instances of this programming running!"), 1);
    // This test seeds nothing, so a store file could only come from the station.
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

TEST_F(StationProcessTest, AnUnusableLockFolderIsNamedAndTheStationFails)
{
    // This folder is never created, so the station cannot make its own ostrevo folder inside it.
    const std::string missingRuntime = stations.File("no-such-runtime");
    QProcess& station = StartStation({}, {{"XDG_RUNTIME_DIR", QString::fromStdString(missingRuntime)}});
    ASSERT_TRUE(station.waitForFinished(30000));
    EXPECT_NE(station.exitCode(), 0);
    const std::string& errors = stations.Errors(station);
    EXPECT_NE(errors.find(missingRuntime + "/ostrevo cannot be used: it cannot be created"), std::string::npos)
        << errors;
    // A folder that cannot be used must not be reported as all numbers being taken.
    EXPECT_EQ(errors.find("100 instances"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

} // namespace
