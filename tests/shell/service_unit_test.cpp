// The station's systemd user service: systemd's own check passes on it, and the station
// started as the service starts it (no display, stopped by SIGTERM) archives and saves
// its settings.

#include "common/archive_layout.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/settings/settings_persistence.h"
#include "support/scoped_env.h"
#include "support/station_processes.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr const char* kUnitPath = OSTREVO_SOURCE_DIR "/data/ostrevo.service";

std::string UnitText()
{
    std::ifstream unit(kUnitPath);
    std::stringstream text;
    text << unit.rdbuf();
    return text.str();
}

// The unit's settings by key; a key given twice keeps its last value, as systemd's does
// for these.
std::map<std::string, std::string> UnitSettings()
{
    std::map<std::string, std::string> settings;
    std::istringstream lines(UnitText());
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line[0] == '[')
            continue;
        if (const size_t equals = line.find('='); equals != std::string::npos)
            settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

} // namespace

TEST(ServiceUnit, PassesSystemdsOwnCheck)
{
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is missing (package systemd)";
    const TempDir dir;
    // Checked as the user's own manager reads it, with the program where this build has it.
    std::string unit = UnitText();
    const std::string exec = "ExecStart=ostrevo\n";
    const size_t at = unit.find(exec);
    ASSERT_NE(at, std::string::npos);
    unit.replace(at, exec.size(), "ExecStart=" OSTREVO_BINARY_DIR "/bin/ostrevo\n");
    std::ofstream(dir.File("ostrevo.service")) << unit;
    const std::string runtime = dir.File("run");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);

    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    check.setProcessEnvironment(environment);
    check.start(analyze, {QStringLiteral("--user"), QStringLiteral("verify"), QString::fromStdString(dir.File("ostrevo.service"))});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

TEST(ServiceUnit, StartsTheStationWithoutWindowsAndStopsItWithItsSignal)
{
    const std::map<std::string, std::string> unit = UnitSettings();
    EXPECT_EQ(unit.at("ExecStart"), "ostrevo");
    // Exactly what the station processes of the tests go without.
    EXPECT_EQ(unit.at("UnsetEnvironment"), "DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM");
    EXPECT_EQ(unit.at("KillSignal"), "SIGTERM");
    EXPECT_EQ(unit.at("Restart"), "on-failure");

    const ScopedEnv simulated("OSTREVO_SIMULATED_DEVICES", "1");
    StationProcesses stations;
    const int firstSimulated = static_cast<int>(EnumerateMonitoredDevices().size());
    stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = firstSimulated;
        settings.SaveEvery = 200;
        settings.Cameras[0].EnableArchving = 1;
        state.VideoOn = 1;
    });
    QProcess& station = stations.Start();
    ASSERT_TRUE(WaitUntil([&] { return !ListArchiveNames(stations.Archive(1, 'A'), 1, 'A').empty(); }, 60000))
        << stations.Errors(station);
    EXPECT_EQ(StationProcesses::Stop(station), 0);
    EXPECT_EQ(stations.StoredValue(ProgramKeyPath(1), "VideoOn"), 1);
}
