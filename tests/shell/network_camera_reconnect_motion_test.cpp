// A network camera that drops and comes back showing another still picture: the station
// compares nothing across the reconnection, so no motion event is fired, while the
// event command does run for the station's other events.

#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/network/network_camera_list.h"
#include "support/archive_files.h"
#include "support/file_bytes.h"
#include "support/local_rtsp_server.h"
#include "support/station_processes.h"
#include "support/wait_until.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr const char* kRecorder = R"(#!/bin/sh
cat >> "$1/events"
)";

TEST(NetworkCameraReconnect, ACameraThatDropsAndReturnsWithAnotherPictureFiresNoMotion)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}, "smpte"});
    StationProcesses stations;
    const std::string recorder = stations.File("record.sh");
    {
        QFile script(QString::fromStdString(recorder));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(kRecorder);
    }
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    {
        CRegistryStore store(stations.StorePath());
        ASSERT_TRUE(WriteNetworkCameras(store, {{"Porch", server.Url()}}));
    }
    const int camera = static_cast<int>(EnumerateMonitoredDevices().size());
    stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = camera;
        settings.VideoFormat = "320x240 24 bit";
        settings.SaveEvery = 100;
        settings.Cameras[0].EnableArchving = 1;
        settings.Alarms.EventCommand = "'" + recorder + "' '" + stations.File("") + "'";
        state.VideoOn = 1;
    });
    QProcess& station = stations.Start();
    const auto archived = [&] { return ListArchiveNames(stations.Archive(1, 'A'), 1, 'A').size(); };
    ASSERT_TRUE(WaitUntil([&] { return archived() >= 5; }, 60000)) << stations.Errors(station);

    server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "Reconnecting") >= 1; }, 60000))
        << stations.Errors(station);
    const size_t before = archived();
    server.SetPattern("checkers-8");
    server.Start();
    ASSERT_TRUE(WaitUntil([&] { return archived() >= before + 10; }, 60000)) << stations.Errors(station);
    EXPECT_EQ(StationProcesses::Stop(station), 0);

    const std::string events = ReadFileText(stations.File("events"));
    EXPECT_EQ(events.find("motion"), std::string::npos) << events;
    EXPECT_EQ(stations.ErrorCount(station, "Camera 1A: motion"), 0) << stations.Errors(station);
}

} // namespace
