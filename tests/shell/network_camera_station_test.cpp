// The station program on a network camera served by a local RTSP server: it archives
// decodable frames; the camera going off while the station's reconnections fail, at
// growing delays, and coming back on the same port costs the archive nothing and is
// reconnected by itself, the program running on.

#include "support/archive_files.h"
#include "support/archiving_network_station.h"
#include "support/decoded_jpeg.h"
#include "support/local_rtsp_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::vector<std::string> Archived(const StationProcesses& stations)
{
    return ListArchiveNames(stations.Archive(1, 'A'), 1, 'A');
}

bool Decodable(const StationProcesses& stations, const std::string& name)
{
    const DecodedJpeg image = DecodeJpegFile(ArchiveEntryPath(stations.Archive(1, 'A'), name));
    return image.ok && image.width == 640 && image.height == 480;
}

} // namespace

TEST(NetworkCameraStation, ArchivingGoesOnAfterTheCameraWasOffAcrossSeveralReconnections)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 640, 480, {}, {}});
    StationProcesses stations;
    QProcess& station = StartArchivingNetworkStation(stations, server.Url());
    ASSERT_TRUE(WaitUntil([&] { return Archived(stations).size() >= 5; }, 60000)) << stations.Errors(station);

    server.Stop();
    // The drop, then two reconnections that fail: each is noted on the error stream.
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "Reconnecting") >= 3; }, 60000))
        << stations.Errors(station);
    const std::vector<std::string> before = Archived(stations);
    server.Start();
    ASSERT_TRUE(WaitUntil([&] { return Archived(stations).size() >= before.size() + 5; }, 60000));
    EXPECT_EQ(station.state(), QProcess::Running);

    const std::vector<std::string> after = Archived(stations);
    for (const std::string& name : before)
        EXPECT_TRUE(std::find(after.begin(), after.end(), name) != after.end()) << name << " was lost";
    for (const std::string& name : {before.front(), before.back(), after.back()})
        EXPECT_TRUE(Decodable(stations, name)) << name;
    EXPECT_EQ(StationProcesses::Stop(station), 0);
}
