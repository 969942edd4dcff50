// Network cameras as capture devices: listed from the settings store after the
// machine's own devices and before the simulated ones, each with the one format of its
// stream; their pictures from a local RTSP server (JPEG, and H.264 when it can be
// decoded) and a local HTTP MJPEG server; addresses that cannot be used.

#include "capture_test_support.h"

#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/network_camera_list.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/jpeg_test_files.h"
#include "support/local_mjpeg_server.h"
#include "support/local_rtsp_server.h"
#include "support/memory_choice_list.h"
#include "support/temp_dir.h"

#include <set>

namespace {

class NetworkCameras : public SimulatedCapture {
protected:
    void SetUp() override
    {
        SimulatedCapture::SetUp();
        setenv("OSTREVO_REGISTRY", dir_.File("registry.sqlite").c_str(), 1);
    }
    void TearDown() override
    {
        SimulatedCapture::TearDown();
        unsetenv("OSTREVO_REGISTRY");
    }

    void Store(const std::vector<NetworkCameraEntry>& cameras)
    {
        CRegistryStore store;
        ASSERT_TRUE(WriteNetworkCameras(store, cameras));
    }

    // The device names as the device list shows them.
    std::vector<std::string> DeviceNames()
    {
        MemoryChoiceList list;
        video_.ListDevices(&list);
        return list.Items();
    }

    // Distinct colours in the frame's middle row: a moving ball on a plain background
    // gives several, a blank or undecoded picture one.
    static size_t ColoursInMiddleRow(const FrameBuffer& frame)
    {
        std::set<uint32_t> colours;
        const int y = frame.header().biHeight / 2;
        for (int x = 0; x < frame.header().biWidth; x += 4)
            colours.insert(ReadPixel(frame.descriptor, x, y, frame.pixels.data()) & 0xF0F0F0);
        return colours.size();
    }

    TempDir dir_;
};

std::vector<uint8_t> TestPicture(const TempDir& dir, int width, int height, int shade)
{
    const std::string path = dir.File("picture" + std::to_string(shade) + ".jpg");
    WriteTestJpeg(path, width, height, [shade](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 255 / 640), static_cast<uint8_t>(y * 255 / 480),
                                      static_cast<uint8_t>(shade)};
    });
    return ReadFileBytes(path);
}

} // namespace

TEST_F(NetworkCameras, AreListedByNameAfterTheMachinesDevicesAndBeforeTheSimulatedOnes)
{
    Store({{"Yard", "rtsp://127.0.0.1:9/yard"}, {"driveway", "http://127.0.0.1:9/drive.mjpg"}});
    const std::vector<std::string> names = DeviceNames();
    ASSERT_EQ(names.size(), static_cast<size_t>(realDevices_) + 2 + 3);
    EXPECT_EQ(names[static_cast<size_t>(realDevices_)], "driveway (http://127.0.0.1:9/drive.mjpg)");
    EXPECT_EQ(names[static_cast<size_t>(realDevices_) + 1], "Yard (rtsp://127.0.0.1:9/yard)");
    EXPECT_EQ(names[static_cast<size_t>(realDevices_) + 2], kSimulatedCameraName);

    // Found again by their address, wherever the list puts them.
    DeviceIdentity yard{{}, {}, "rtsp://127.0.0.1:9/yard"};
    EXPECT_EQ(FindDeviceByIdentity(yard), realDevices_ + 1);
    Store({{"Yard", "rtsp://127.0.0.1:9/yard"}});
    EXPECT_EQ(FindDeviceByIdentity(yard), realDevices_);
}

class RtspCameras : public NetworkCameras, public ::testing::WithParamInterface<LocalRtspServer::Encoding> {};

TEST_P(RtspCameras, DeliverDecodedFramesInTheStreamsOneFormat)
{
    if (!LocalRtspServer::CanEncode(GetParam()) || (GetParam() == LocalRtspServer::Encoding::H264
                                                    && !gst_registry_check_feature_version(gst_registry_get(),
                                                                                           "avdec_h264", 1, 0, 0)))
        GTEST_SKIP() << "this machine has no H.264 encoder or decoder (x264enc, avdec_h264)";
    LocalRtspServer server({GetParam(), 320, 240, {}, {}});
    Store({{"Porch", server.Url()}});

    MemoryChoiceList formats(true);
    EXPECT_EQ(video_.ListFormats(realDevices_, &formats), 1);
    EXPECT_EQ(formats.Items(), std::vector<std::string>{"320x240 24 bit"});

    ASSERT_EQ(video_.Initialize(realDevices_, nullptr, "320x240 24 bit"), 0) << messages_.Shown().back().text;
    const std::optional<FrameBuffer> frame = WaitForFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header().biWidth, 320);
    EXPECT_EQ(frame->header().biHeight, 240);
    EXPECT_EQ(frame->header().biBitCount, 24);
    EXPECT_GT(ColoursInMiddleRow(*frame), 1u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RtspCameras,
                         ::testing::Values(LocalRtspServer::Encoding::Jpeg, LocalRtspServer::Encoding::H264),
                         [](const auto& info) {
                             return info.param == LocalRtspServer::Encoding::Jpeg ? "Jpeg" : "H264";
                         });

TEST_F(NetworkCameras, AnRtspCameraBehindAPasswordIsOpenedWithIt)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, "viewer", "p@ss:word"});
    Store({{"Gate", server.Url("viewer:p%40ss%3Aword")}, {"Wrong", server.Url("viewer:nope")}});
    ASSERT_EQ(video_.Initialize(realDevices_, nullptr, "320x240 24 bit"), 0);
    EXPECT_TRUE(WaitForFrame());

    EXPECT_NE(video_.Initialize(realDevices_ + 1, nullptr, "320x240 24 bit"), 0);
    const std::string shown = messages_.Shown().back().text;
    EXPECT_NE(shown.find("rtsp://viewer@127.0.0.1:" + std::to_string(server.Port()) + "/camera"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("nope"), std::string::npos) << shown;
}

TEST_F(NetworkCameras, AnHttpMjpegCameraHandsOutThePicturesItServes)
{
    TempDir pictures;
    LocalMjpegServer server({TestPicture(pictures, 640, 480, 40), TestPicture(pictures, 640, 480, 200)});
    Store({{"Garage", server.Url()}});

    MemoryChoiceList formats(true);
    EXPECT_EQ(video_.ListFormats(realDevices_, &formats), 1);
    EXPECT_EQ(formats.Items(), std::vector<std::string>{"640x480 24 bit"});
    ASSERT_EQ(video_.Initialize(realDevices_, nullptr, "640x480 24 bit"), 0) << messages_.Shown().back().text;
    // Both pictures come through, decoded: the blue of the pixel tells which.
    EXPECT_TRUE(WaitForColour(320, 240, 0x808028, 40));
    EXPECT_TRUE(WaitForColour(320, 240, 0x8080C8, 40));
    const std::optional<FrameBuffer> frame = video_.GrabFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header().biWidth, 640);
    EXPECT_EQ(frame->header().biHeight, 480);
}

TEST_F(NetworkCameras, AStreamThatCannotBeReadFailsWithAClearMessageAndNeverHangs)
{
    LocalMjpegServer garbage({}, LocalMjpegServer::Content::Garbage);
    // A port nobody listens on: the one a server just left.
    int closedPort = 0;
    {
        LocalMjpegServer gone({});
        closedPort = gone.Port();
    }
    struct Case {
        std::string url;
        std::string expected; // in the message
    };
    const Case cases[] = {
        {"rtsp://127.0.0.1:" + std::to_string(closedPort) + "/camera", "Cannot read rtsp://127.0.0.1:"},
        {"http://user:secret@127.0.0.1:" + std::to_string(closedPort) + "/a.mjpg", "Cannot read http://user@127.0.0.1:"},
        {garbage.Url(), "Cannot read " + garbage.Url()},
    };
    for (const Case& c : cases) {
        Store({{"Broken", c.url}});
        EXPECT_NE(video_.Initialize(realDevices_, nullptr, "320x240 24 bit"), 0) << c.url;
        EXPECT_FALSE(video_.IsRunning());
        const ShownMessage shown = messages_.Shown().back();
        EXPECT_EQ(shown.caption, "Init Failed");
        EXPECT_NE(shown.text.find(c.expected), std::string::npos) << shown.text;
        EXPECT_EQ(shown.text.find("secret"), std::string::npos) << shown.text;
    }
}
