// The station program and the demo set-up of `make run` as processes on a desktop's media
// session, with the desktop's camera offered through PipeWire: the set-up chooses the
// camera and a format it has, and the station records from it and stops without a GLib
// or GStreamer warning or critical, while running or at its exit.

#include "common/registry_store.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"
#include "support/archive_files.h"
#include "support/pipewire_suite.h"
#include "support/station_processes.h"
#include "support/wait_until.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kDemoSetupPath = OSTREVO_BINARY_DIR "/bin/ostrevo-demo-setup";

class PipeWireStationProcess : public PipeWireSuite<> {
protected:
    std::map<QString, QString> Environment() const { return Session().ProgramEnvironment(); }

    StationProcesses stations;
};

// What GLib prints for a warning or critical of any library: "(program:pid):
// GStreamer-CRITICAL **: ...", "GLib-GObject-WARNING **: ...".
bool HasGLibWarning(const std::string& errors)
{
    return errors.find("-WARNING **") != std::string::npos || errors.find("-CRITICAL **") != std::string::npos;
}

TEST_F(PipeWireStationProcess, RecordsFromTheCameraAndStopsWithoutWarnings)
{
    const int position = CameraPosition();
    stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = position;
        settings.VideoFormat = PipeWireSession::kCameraFormat;
        settings.SaveEvery = 200;
        settings.Cameras[0].EnableArchving = 1;
        state.VideoOn = 1;
    });
    QProcess& station = stations.Start({}, Environment());
    const std::string archive = stations.Archive(1, 'A');
    ASSERT_TRUE(WaitUntil([&] { return ArchiveNamesIn(archive, 1, 0).size() >= 2; }, PipeWireSession::kLimitMs))
        << stations.Errors(station);
    EXPECT_FALSE(HasGLibWarning(stations.Errors(station))) << stations.Errors(station);

    EXPECT_EQ(StationProcesses::Stop(station), 0);
    const std::string& errors = stations.Errors(station);
    EXPECT_FALSE(HasGLibWarning(errors)) << errors;
}

TEST_F(PipeWireStationProcess, DemoSetUpChoosesTheCameraInAFormatItHas)
{
    if (CameraPosition() != 0)
        GTEST_SKIP() << "the machine's own webcam is the first device";
    QProcess setup;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : Environment())
        environment.insert(name, value);
    environment.insert(QStringLiteral("OSTREVO_REGISTRY"), QString::fromStdString(stations.StorePath()));
    environment.insert(QStringLiteral("OSTREVO_CAMERAS_DIR"), QString::fromStdString(stations.Cameras()));
    environment.insert(QStringLiteral("OSTREVO_SIMULATED_DEVICES"), QStringLiteral("1"));
    setup.setProcessEnvironment(environment);
    setup.start(QString::fromLatin1(kDemoSetupPath), {QStringLiteral("--camera=first")});
    ASSERT_TRUE(setup.waitForFinished(PipeWireSession::kLimitMs));
    const std::string printed = setup.readAllStandardOutput().toStdString();
    const std::string errors = setup.readAllStandardError().toStdString();
    EXPECT_EQ(setup.exitCode(), 0) << errors;
    EXPECT_FALSE(HasGLibWarning(errors)) << errors;

    StationSettings stored;
    stored.CameraNumber = 1;
    CRegistryStore store(stations.StorePath(), CRegistryStore::Access::ReadOnly);
    LoadSettings(store, stored);
    EXPECT_EQ(stored.Device, 0);
    EXPECT_EQ(stored.VideoFormat, PipeWireSession::kCameraFormat);
    EXPECT_NE(printed.find(std::string(PipeWireSession::kCameraName) + ", at " + PipeWireSession::kCameraFormat),
              std::string::npos)
        << printed;
}

} // namespace
