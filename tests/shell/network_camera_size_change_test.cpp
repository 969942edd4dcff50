// The station program on an HTTP MJPEG camera whose pictures change size, from 640x480
// to 320x240: restarted in another mode at the same address, or changing within its
// stream. The station archives whole pictures at the new size from then on, never again
// at the old one.

#include "support/archiving_network_station.h"
#include "support/complete_jpeg.h"
#include "support/jpeg_test_files.h"
#include "support/local_mjpeg_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using Part = LocalMjpegServer::Part;

std::vector<uint8_t> CameraPicture(int width, int height)
{
    const TempDir dir;
    const std::string path = dir.File("picture.jpg");
    WriteTestJpeg(path, width, height, [width, height](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                                      90};
    });
    return ReadFileBytes(path);
}

LocalMjpegServer::Stream PicturesOf(int width, int height)
{
    return {{Part::Picture(CameraPicture(width, height))}, 0};
}

struct SizeChange {
    const char* name;
    bool restart; // the camera restarts at the new size; else its stream changes size
};

void PrintTo(const SizeChange& change, std::ostream* out)
{
    *out << change.name;
}

class NetworkCameraSizeChange : public ::testing::TestWithParam<SizeChange> {
protected:
    bool NewestArchivedIs320x240() const
    {
        const std::vector<std::string> archived = ArchivedPictures(stations_);
        if (archived.empty())
            return false;
        const DecodedJpeg newest = DecodeJpegFile(archived.back());
        return newest.ok && newest.width == 320 && newest.height == 240;
    }

    StationProcesses stations_;
};

} // namespace

TEST_P(NetworkCameraSizeChange, IsArchivedAtTheNewSizeFromThenOn)
{
    std::unique_ptr<LocalMjpegServer> server;
    if (GetParam().restart) {
        server = std::make_unique<LocalMjpegServer>(PicturesOf(640, 480), LocalMjpegServer::kAnyPort);
    } else {
        // Two seconds of 640x480, then 320x240 for good.
        LocalMjpegServer::Stream changing = PicturesOf(640, 480);
        changing.parts.resize(30, changing.parts.front());
        changing.parts.push_back(PicturesOf(320, 240).parts.front());
        changing.repeatFrom = changing.parts.size() - 1;
        server = std::make_unique<LocalMjpegServer>(std::move(changing), LocalMjpegServer::kAnyPort);
    }
    const int port = server->Port();
    ASSERT_NE(port, 0);
    QProcess& station = StartArchivingNetworkStation(stations_, server->Url());
    ASSERT_TRUE(WaitUntil([&] { return ArchivedPictures(stations_).size() >= 3; }, 30000)) << stations_.Errors(station);

    if (GetParam().restart) {
        server.reset();
        server = std::make_unique<LocalMjpegServer>(PicturesOf(320, 240), port);
        ASSERT_EQ(server->Port(), port);
    }
    ASSERT_TRUE(WaitUntil([&] { return NewestArchivedIs320x240(); }, 30000)) << stations_.Errors(station);
    const size_t changedAt = ArchivedPictures(stations_).size();
    ASSERT_TRUE(WaitUntil([&] { return ArchivedPictures(stations_).size() >= changedAt + 3; }));
    ASSERT_EQ(station.state(), QProcess::Running) << stations_.Errors(station);
    EXPECT_EQ(StationProcesses::Stop(station), 0) << stations_.Errors(station);

    // 640x480 until the change, 320x240 after it, and every picture whole.
    bool changed = false;
    for (const std::string& path : ArchivedPictures(stations_)) {
        EXPECT_TRUE(IsCompleteJpegFile(path)) << path;
        const DecodedJpeg picture = DecodeJpegFile(path);
        changed = changed || picture.width == 320;
        EXPECT_EQ(picture.width, changed ? 320 : 640) << path;
        EXPECT_EQ(picture.height, changed ? 240 : 480) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, NetworkCameraSizeChange,
                         ::testing::Values(SizeChange{"RestartedAtTheSameAddress", true},
                                           SizeChange{"ChangingWithinItsStream", false}),
                         [](const auto& info) { return std::string(info.param.name); });
