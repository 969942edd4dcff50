// Network cameras as capture devices: listed from the settings store after the
// machine's own devices and before the simulated ones, each with the one format of its
// stream once a reading on a thread of its own learnt it; their pictures from a local
// RTSP server (JPEG, and H.264 when it can be decoded) and a local HTTP MJPEG server,
// also before their format was read; addresses that cannot be used; a reading given up
// while the camera has not answered.

#include "capture_test_support.h"

#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/graph/preview_sink.h"
#include "ostrevo/capture/network/network_camera_list.h"
#include "ostrevo/capture/network/stream_format_reading.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/counting_preview.h"
#include "support/jpeg_test_files.h"
#include "support/local_mjpeg_server.h"
#include "support/local_rtsp_server.h"
#include "support/memory_choice_list.h"
#include "support/raw_registry.h"
#include "support/temp_dir.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <set>

namespace {

class NetworkCameras : public SimulatedCapture {
protected:
    void Store(const std::vector<NetworkCameraEntry>& cameras)
    {
        CRegistryStore store(video_.StorePath());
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

    // What a reading of the camera's format answers, waited for on this thread.
    static StreamFormat ReadFormat(const NetworkCameraEntry& camera)
    {
        QObject context;
        std::optional<StreamFormat> answer;
        const StreamFormatReading reading(NetworkCamera(camera), context,
                                          [&](const StreamFormat& format) { answer = format; });
        EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }));
        return answer.value_or(StreamFormat{});
    }

    TempDir dir_;
};

// Whether a stream of this encoding can be served and decoded here.
bool CanServeAndDecode(LocalRtspServer::Encoding encoding)
{
    return LocalRtspServer::CanEncode(encoding)
        && (encoding != LocalRtspServer::Encoding::H264
            || gst_registry_check_feature_version(gst_registry_get(), "avdec_h264", 1, 0, 0));
}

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
    EXPECT_EQ(video_.FindDeviceByIdentity(yard), realDevices_ + 1);
    // Another copy changes the list: a lookup reads the list as last listed, until the
    // devices are listed again.
    Store({{"Yard", "rtsp://127.0.0.1:9/yard"}});
    EXPECT_EQ(video_.FindDeviceByIdentity(yard), realDevices_ + 1);
    DeviceNames();
    EXPECT_EQ(video_.FindDeviceByIdentity(yard), realDevices_);
}

TEST_F(NetworkCameras, ALookupNeverOpensTheStoreSoAStoreHeldLockedCostsNothingBetweenListings)
{
    Store({{"Yard", "rtsp://127.0.0.1:9/yard"}});
    DeviceNames();
    RawRegistry holder(video_.StorePath());
    holder.Exec("PRAGMA journal_mode=DELETE"); // a store another tool left without WAL
    holder.Exec("BEGIN EXCLUSIVE");
    const DeviceIdentity yard{{}, {}, "rtsp://127.0.0.1:9/yard"};
    EXPECT_EQ(video_.FindDeviceByIdentity(yard), realDevices_);
    const CDXVideo::FoundDevice found = video_.FindDevice(realDevices_);
    ASSERT_TRUE(found.device);
    EXPECT_EQ(found.device->Identity(), yard);
    holder.Exec("COMMIT");
}

class RtspCameras : public NetworkCameras, public ::testing::WithParamInterface<LocalRtspServer::Encoding> {};

TEST_P(RtspCameras, DeliverDecodedFramesInTheStreamsOneFormat)
{
    if (!CanServeAndDecode(GetParam()))
        GTEST_SKIP() << "this machine has no H.264 encoder or decoder (x264enc, avdec_h264)";
    LocalRtspServer server({GetParam(), 320, 240, {}, {}});
    Store({{"Porch", server.Url()}});

    // Listing never opens the stream: the format is known once a reading learnt it.
    MemoryChoiceList formats(true);
    EXPECT_EQ(video_.ListFormats(realDevices_, &formats), -1);
    const StreamFormat read = ReadFormat({"Porch", server.Url()});
    EXPECT_TRUE(read.type) << read.problem;
    EXPECT_EQ(video_.ListFormats(realDevices_, &formats), 1);
    EXPECT_EQ(formats.Items(), std::vector<std::string>{"320x240 24 bit"});

    ASSERT_EQ(video_.Initialize(realDevices_, nullptr, "320x240 24 bit"), 0) << messages_.Shown().back().text;
    const std::optional<FrameBuffer> frame = WaitForFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header().biWidth, 320);
    EXPECT_EQ(frame->header().biHeight, 240);
    EXPECT_EQ(frame->header().biBitCount, 24);
    EXPECT_GT(ColoursInMiddleRow(*frame), 1u);
    // A JPEG camera's frames keep its pictures for saving; decoded video has none to keep.
    EXPECT_EQ(frame->cameraJpeg != nullptr, GetParam() == LocalRtspServer::Encoding::Jpeg);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RtspCameras,
                         ::testing::Values(LocalRtspServer::Encoding::Jpeg, LocalRtspServer::Encoding::H264),
                         [](const auto& info) {
                             return info.param == LocalRtspServer::Encoding::Jpeg ? "Jpeg" : "H264";
                         });

TEST_F(NetworkCameras, AnRtspCameraBehindAPasswordIsOpenedWithIt)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, "viewer", "p@ss:word"});
    Store({{"Gate", server.Url("viewer:p%40ss%3Aword")}});
    EXPECT_TRUE(ReadFormat({"Gate", server.Url("viewer:p%40ss%3Aword")}).type);
    ASSERT_EQ(video_.Initialize(realDevices_, nullptr, "320x240 24 bit"), 0);
    EXPECT_TRUE(WaitForFrame());
    // A wrong password is among the streams that cannot be read, below.
}

TEST_F(NetworkCameras, AnHttpMjpegCameraHandsOutThePicturesItServes)
{
    TempDir pictures;
    LocalMjpegServer server({TestPicture(pictures, 640, 480, 40), TestPicture(pictures, 640, 480, 200)});
    Store({{"Garage", server.Url()}});

    MemoryChoiceList formats(true);
    EXPECT_TRUE(ReadFormat({"Garage", server.Url()}).type);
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
    EXPECT_TRUE(frame->cameraJpeg);
}

TEST_F(NetworkCameras, AStreamThatCannotBeReadIsToldClearlyAndNeverHoldsItsStart)
{
    LocalMjpegServer garbage({}, LocalMjpegServer::Content::Garbage);
    LocalRtspServer guarded({LocalRtspServer::Encoding::Jpeg, 320, 240, "viewer", "p@ss:word"});
    // A port nobody listens on: the one a server just left.
    int closedPort = 0;
    {
        LocalMjpegServer gone({});
        closedPort = gone.Port();
    }
    struct Case {
        std::string url;
        std::string expected; // in the reading's problem
        std::string secret;   // in no text
    };
    const Case cases[] = {
        {"rtsp://127.0.0.1:" + std::to_string(closedPort) + "/camera", "Cannot read rtsp://127.0.0.1:", "secret"},
        {"http://user:secret@127.0.0.1:" + std::to_string(closedPort) + "/a.mjpg", "Cannot read http://user@127.0.0.1:",
         "secret"},
        {garbage.Url(), "Cannot read " + garbage.Url(), "secret"},
        {guarded.Url("viewer:nope"), "Cannot read " + guarded.Url("viewer"), "nope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const StreamFormat read = ReadFormat({"Broken", c.url});
        EXPECT_FALSE(read.type);
        EXPECT_NE(read.problem.find(c.expected), std::string::npos) << read.problem;
        EXPECT_EQ(read.problem.find(c.secret), std::string::npos) << read.problem;

        // Started, it fails as news, as a stream that drops does, and shows no box.
        Store({{"Broken", c.url}});
        std::optional<std::string> failure;
        video_.SetFailureHandler([&](const std::string& deviceError) { failure = deviceError; });
        EXPECT_EQ(video_.Initialize(realDevices_, nullptr, "320x240 24 bit"), 0);
        ASSERT_TRUE(WaitUntil([&] { return failure.has_value(); }));
        EXPECT_FALSE(video_.IsRunning());
        EXPECT_EQ(failure->find(c.secret), std::string::npos) << *failure;
        EXPECT_TRUE(messages_.Shown().empty());
    }
}

// A camera started before its format was read is taken as its stream comes, raw or JPEG,
// in the stream's size whatever the format text says.
TEST_F(NetworkCameras, AStreamWhoseFormatWasNotReadIsTakenAsItComes)
{
    TempDir pictures;
    LocalMjpegServer mjpeg({TestPicture(pictures, 640, 480, 40)});
    LocalRtspServer jpeg({LocalRtspServer::Encoding::Jpeg, 640, 480, {}, {}});
    std::unique_ptr<LocalRtspServer> h264;
    if (CanServeAndDecode(LocalRtspServer::Encoding::H264))
        h264 = std::make_unique<LocalRtspServer>(LocalRtspServer::Options{LocalRtspServer::Encoding::H264, 640, 480, {}, {}});
    std::vector<std::string> urls{mjpeg.Url(), jpeg.Url()};
    if (h264)
        urls.push_back(h264->Url());
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        Store({{"Porch", url}});
        CountingPreview preview;
        ASSERT_EQ(video_.Initialize(realDevices_, &preview, "320x240 24 bit"), 0);
        BitmapInfoHeader header;
        ASSERT_TRUE(video_.GetCurrentFormat(header));
        EXPECT_EQ(header.biWidth, 320); // the format text's until pictures come
        const std::optional<FrameBuffer> frame = WaitForFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->header().biWidth, 640);
        EXPECT_EQ(frame->header().biHeight, 480);
        EXPECT_EQ(frame->header().biBitCount, 24);
        EXPECT_GT(ColoursInMiddleRow(*frame), 1u);
        ASSERT_TRUE(WaitUntil([&] { return preview.Pictures() > 0; }));
        EXPECT_EQ(preview.LastSize(), QSize(640, 480));
        video_.TearDown();
    }
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(NetworkCameras, AReadingGivenUpWhileTheCameraHasNotAnsweredLetsGoOfItAndNeverAnswers)
{
    TempDir pictures;
    LocalMjpegServer server({TestPicture(pictures, 640, 480, 40)}, LocalMjpegServer::Content::Pictures,
                            LocalMjpegServer::Answers::WhenAllowed);
    QObject context;
    bool answered = false;
    auto reading = std::make_unique<StreamFormatReading>(NetworkCamera({"Porch", server.Url()}), context,
                                                         [&](const StreamFormat&) { answered = true; });
    ASSERT_TRUE(WaitUntil([&] { return server.Requests() == 1; }));
    reading.reset();
    EXPECT_TRUE(WaitUntil([&] { return server.LeftUnanswered() == 1; }));
    server.AllowAnswers();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(KnownStreamFormat(server.Url()));
}
