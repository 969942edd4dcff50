// The station program and its settings store when the store is not simply there: held
// locked by another program, damaged, another program's file, in a read-only folder, or
// blocked at the final save; and the signals that end a session.

#include "common/archive_layout.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/file_bytes.h"
#include "support/raw_registry.h"
#include "support/read_only_folder.h"
#include "support/scoped_env.h"
#include "support/station_processes.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

namespace {

// Runs the station as a separate process on a real store file and judges it from outside, by the
// errors it writes, its exit status, its archive files and the values left in the store. The
// seeded settings turn archiving on, so a growing archive shows that the station has read them and
// is capturing. A test prepares or spoils the store first and then starts the process; some hold
// the store locked through a second connection while it starts or stops. The parameterized
// fixtures reuse this setup for unusable files and stop signals.
class StationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGstInitialized());
        realDevices = static_cast<int>(EnumerateMonitoredDevices().size());
    }

    // Settings of a station that archives the simulated camera five times a second.
    void SeedArchivingStation()
    {
        stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
            // Simulated devices come after the real ones, so the number of real devices is the
            // index of the simulated camera: with two real devices at 0 and 1, it is 2.
            settings.Device = realDevices;
            settings.SaveEvery = 200;
            settings.Cameras[0].EnableArchving = 1;
            state.VideoOn = 1;
        });
    }

    size_t ArchivedFiles() const { return ListArchiveNames(stations.Archive(1, 'A'), 1, 'A').size(); }

    ScopedEnv simulated{"OSTREVO_SIMULATED_DEVICES", "1"};
    // Every wait for a locked store is as long as it takes, not the user's five seconds.
    ScopedEnv shortBusyWait{"OSTREVO_STORE_BUSY_MS", "300"};
    // Declared after the two variables, so it is built with them set and destroyed before they go
    // out of scope.
    StationProcesses stations;
    int realDevices = 0;
};

TEST_F(StationStoreTest, AStoreLockedAtStartIsWaitedForAndThenUsed)
{
    SeedArchivingStation();
    RawRegistry holder(stations.StorePath());
    holder.Exec("PRAGMA journal_mode=DELETE"); // a store another tool left without WAL
    // Without WAL, an exclusive transaction keeps readers out as well as writers, so the station
    // cannot even read its settings.
    holder.Exec("BEGIN EXCLUSIVE");

    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "is locked by another program") > 0; }, 30000));
    // The station must not begin with default settings while it waits.
    EXPECT_EQ(ArchivedFiles(), 0u);
    holder.Exec("COMMIT");

    // Archiving is enabled only in the seeded store, so these files show that it was read after
    // the COMMIT.
    ASSERT_TRUE(WaitUntil([&] { return ArchivedFiles() >= 3; }, 60000));
    EXPECT_EQ(StationProcesses::Stop(station), 0);
    // Counted after the stop: one message for the whole wait, not one for each try.
    EXPECT_EQ(stations.ErrorCount(station, "is locked by another program"), 1);
    EXPECT_NE(stations.Errors(station).find(stations.StorePath()), std::string::npos);
    EXPECT_EQ(stations.StoredValue(ProgramKeyPath(1), "VideoOn"), 1);
}

struct UnusableStore {
    const char* name;
    std::function<void(const std::string& path)> make;
    // Test output then shows the case's name instead of the bytes of the struct.
    friend void PrintTo(const UnusableStore& store, std::ostream* out) { *out << store.name; }
};

class StationUnusableStoreTest : public StationStoreTest, public ::testing::WithParamInterface<UnusableStore> {};

TEST_P(StationUnusableStoreTest, IsReportedOnceAndLeftUntouched)
{
    GetParam().make(stations.StorePath());
    // Taken after the file is made and before the station starts, so the comparison at the end
    // finds any byte the station changed.
    const std::string before = ReadFileText(stations.StorePath());

    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "is not a settings store") > 0; }, 30000));
    // An unusable store is reported, but it does not end the station.
    EXPECT_EQ(station.state(), QProcess::Running);
    EXPECT_EQ(StationProcesses::Stop(station), 0);
    EXPECT_EQ(stations.ErrorCount(station, "is not a settings store"), 1);
    EXPECT_NE(stations.Errors(station).find(stations.StorePath()), std::string::npos);
    EXPECT_EQ(ReadFileText(stations.StorePath()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StationUnusableStoreTest,
    ::testing::Values(
        UnusableStore{"Notes",
                      [](const std::string& path) {
                          std::ofstream(path) << std::string(4096, 'n') << "the person's notes\n";
                      }},
        UnusableStore{"DamagedHeader",
                      [](const std::string& path) {
                          { CRegistryStore(path).OpenKey("Software", true); }
                          std::string bytes = ReadFileText(path);
                          // A SQLite header is 100 bytes long and begins with a 16-byte signature.
                          // Overwriting only bytes 16 to 99 leaves a file that still looks like a
                          // database but has unusable header fields.
                          for (size_t i = 16; i < 100 && i < bytes.size(); ++i)
                              bytes[i] = static_cast<char>(0xA5);
                          std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
                      }},
        UnusableStore{"AnotherProgramsDatabase",
                      [](const std::string& path) { RawRegistry(path).Exec("CREATE TABLE history (url TEXT)"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StationStoreTest, AStoreInAReadOnlyFolderIsReadAndNeverWritten)
{
    ReadOnlyFolder folder;
    // The store has to be moved before it is seeded, and seeded before the folder turns read-only,
    // or the seed would land elsewhere or fail.
    stations.UseStore(folder.File("registry.sqlite"));
    SeedArchivingStation();
    if (!folder.MakeReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only here";
    const std::string before = ReadFileText(stations.StorePath());

    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return ArchivedFiles() >= 3; }, 60000));
    EXPECT_EQ(StationProcesses::Stop(station), 0);
    EXPECT_EQ(stations.ErrorCount(station, "can only be read"), 1);
    EXPECT_EQ(ReadFileText(stations.StorePath()), before);
}

TEST_F(StationStoreTest, TheFinalSaveWaitsForAnotherWriter)
{
    SeedArchivingStation();
    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return ArchivedFiles() >= 1; }, 60000));

    // Another writer changes a value and then holds the store past one busy wait.
    RawRegistry holder(stations.StorePath());
    // Four zero bytes store VideoOn as 0, so the 1 expected at the end can only come from the
    // station's final save.
    holder.PutValue(ProgramKeyPath(1), "VideoOn", CRegistryStore::kTypeBinary, std::string(4, '\0'));
    holder.Exec("BEGIN IMMEDIATE");
    station.terminate();
    // False means the process was still alive when the time ran out, so one failed busy wait did
    // not make it give up the save.
    EXPECT_FALSE(station.waitForFinished(CRegistryStore::BusyTimeout().count() + 2000));
    holder.Exec("COMMIT");

    ASSERT_TRUE(station.waitForFinished(60000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_EQ(stations.StoredValue(ProgramKeyPath(1), "VideoOn"), 1);
}

struct StopSignal {
    const char* name;
    int number;
    friend void PrintTo(const StopSignal& signal, std::ostream* out) { *out << signal.name; }
};

class StationSignalTest : public StationStoreTest, public ::testing::WithParamInterface<StopSignal> {};

TEST_P(StationSignalTest, StopsTheStationAndSavesItsSettings)
{
    SeedArchivingStation();
    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return ArchivedFiles() >= 1; }, 60000));
    // A closed pipe is no reason to end.
    ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), SIGPIPE), 0);
    // The temporary connection is gone at the end of this statement, so it holds no lock when the
    // station saves. The stored 0 must be replaced by 1.
    RawRegistry(stations.StorePath())
        .PutValue(ProgramKeyPath(1), "VideoOn", CRegistryStore::kTypeBinary, std::string(4, '\0'));

    ASSERT_EQ(::kill(static_cast<pid_t>(station.processId()), GetParam().number), 0);
    ASSERT_TRUE(station.waitForFinished(60000));
    // The default action of these signals would kill the process and be reported as a crash; a
    // normal exit shows that the station handled the signal.
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_EQ(stations.StoredValue(ProgramKeyPath(1), "VideoOn"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, StationSignalTest,
                         ::testing::Values(StopSignal{"Interrupt", SIGINT}, StopSignal{"Terminate", SIGTERM},
                                           StopSignal{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
