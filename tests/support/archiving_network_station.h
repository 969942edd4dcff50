#pragma once
// The station program without windows archiving one network camera: camera 1 started on
// the first network camera of its own store (listed after the machine's own devices),
// slot A archiving every 100 ms into the test's own folder (station_processes.h).

#include "common/archive_layout.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/network/network_camera_list.h"
#include "support/station_processes.h"

#include <string>
#include <vector>

inline QProcess& StartArchivingNetworkStation(StationProcesses& stations, const std::string& url)
{
    {
        CRegistryStore store(stations.StorePath());
        EXPECT_TRUE(WriteNetworkCameras(store, {{"Porch", url}}));
    }
    const int camera = static_cast<int>(EnumerateMonitoredDevices().size());
    stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = camera;
        settings.VideoFormat = "640x480 24 bit";
        settings.SaveEvery = 100;
        settings.Cameras[0].EnableArchving = 1;
        state.VideoOn = 1;
    });
    return stations.Start();
}

// The paths of the pictures archived so far, oldest first.
inline std::vector<std::string> ArchivedPictures(const StationProcesses& stations)
{
    const std::string folder = stations.Archive(1, 'A');
    std::vector<std::string> paths;
    for (const std::string& name : ListArchiveNames(folder, 1, 'A'))
        paths.push_back(ArchiveEntryPath(folder, name));
    return paths;
}
