// Only the frames the station uses are decoded: the graph passes the device's own format
// to the grabber, which decodes the frame it hands out, and the preview decodes only
// while it is wanted. The decoder turns JPEG and raw samples into bottom-up frames.

#include "capture_test_support.h"

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/graph/preview_sink.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/counting_preview.h"
#include "support/observed_camera.h"

#include <QScopeGuard>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DeviceFormat {
    const char* device;
    const char* format;
    int width;
    int height;
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<DeviceFormat, bool>>& info)
{
    std::string name = std::string(std::get<0>(info.param).device) + " " + std::get<0>(info.param).format
        + (std::get<1>(info.param) ? " hidden preview" : " no preview");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class FramesUsed : public SimulatedCapture, public ::testing::WithParamInterface<std::tuple<DeviceFormat, bool>> {};

} // namespace

TEST_P(FramesUsed, OnlyTheFramesTakenAreDecoded)
{
    const auto& [device, withHiddenPreview] = GetParam();
    ObservedCamera camera(video_.Catalog(), device.device);
    CountingPreview preview(false);
    // The graph goes before the preview it paints into.
    const auto tearDown = qScopeGuard([&] { video_.TearDown(); });
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), withHiddenPreview ? &preview : nullptr, device.format), 0);
    ASSERT_TRUE(WaitForFrame());
    ASSERT_TRUE(camera.StartCounting());
    ASSERT_TRUE(WaitUntil([&] { return camera.Delivered() >= 10; }));

    const std::optional<FrameBuffer> frame = video_.GrabFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header().biWidth, device.width);
    EXPECT_EQ(frame->header().biHeight, device.height);
    EXPECT_EQ(frame->header().biBitCount, 24);
    // Nothing in the graph decoded or converted the frames nobody took.
    EXPECT_EQ(camera.Decoded(), 0);
    EXPECT_EQ(preview.Pictures(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FramesUsed,
    ::testing::Combine(::testing::Values(DeviceFormat{kSimulatedMjpegCameraName, "1280x720 24 bit", 1280, 720},
                                         DeviceFormat{kSimulatedMjpegCameraName, "1920x1080 24 bit", 1920, 1080},
                                         DeviceFormat{kSimulatedCameraName, "320x240 12 bit", 320, 240}),
                       ::testing::Bool()),
    CaseName);

namespace {

class MjpegCamera : public SimulatedCapture {};

} // namespace

TEST_F(MjpegCamera, ThePreviewDecodesOnlyWhileItIsWanted)
{
    ObservedCamera camera(video_.Catalog(), kSimulatedMjpegCameraName);
    CountingPreview preview(true);
    const auto tearDown = qScopeGuard([&] { video_.TearDown(); });
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), &preview, "1280x720 24 bit"), 0);
    ASSERT_TRUE(camera.StartCounting());
    ASSERT_TRUE(WaitUntil([&] { return preview.Pictures() >= 3; }));
    EXPECT_EQ(preview.LastSize(), QSize(1280, 720));
    EXPECT_GT(camera.Decoded(), 0);

    preview.SetWanted(false);
    // What was already on its way to the preview arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int decoded = camera.Decoded();
    const int pictures = preview.Pictures();
    const int delivered = camera.Delivered();
    ASSERT_TRUE(WaitUntil([&] { return camera.Delivered() >= delivered + 10; }));
    EXPECT_EQ(camera.Decoded(), decoded);
    EXPECT_EQ(preview.Pictures(), pictures);
}

TEST_F(MjpegCamera, ThePreviewDecodesAtTheScaleThatCoversItsArea)
{
    ObservedCamera camera(video_.Catalog(), kSimulatedMjpegCameraName);
    CountingPreview preview(true);
    preview.SetArea(PictureArea{320, 180});
    const auto tearDown = qScopeGuard([&] { video_.TearDown(); });
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), &preview, "1280x720 24 bit"), 0);
    ASSERT_TRUE(camera.StartCounting());
    ASSERT_TRUE(WaitUntil([&] { return preview.Pictures() >= 3; }));
    EXPECT_EQ(preview.LastSize(), QSize(320, 180)) << "1/4";
    // The preview branch's full decoder and converter took none of them.
    EXPECT_EQ(camera.Decoded(), 0);

    preview.SetArea(PictureArea{322, 242});
    EXPECT_TRUE(WaitUntil([&] { return preview.LastSize() == QSize(640, 360); })) << "1/2";
    EXPECT_EQ(camera.Decoded(), 0);

    // An area larger than half the picture gets it in full, from the branch's decoder.
    preview.SetArea(PictureArea{800, 450});
    EXPECT_TRUE(WaitUntil([&] { return preview.LastSize() == QSize(1280, 720); }));
    EXPECT_GT(camera.Decoded(), 0);
}

TEST_F(MjpegCamera, GivesTheBallOnBlackBottomUp)
{
    ASSERT_EQ(video_.Initialize(MjpegCameraIndex(), nullptr, "1280x720 24 bit"), 0);
    const std::optional<FrameBuffer> frame = WaitForFrame();
    ASSERT_TRUE(frame);
    const BitmapInfoHeader& h = frame->header();
    EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(DibStride(1280, 24) * 720));
    EXPECT_TRUE(Near(ReadPixel(frame->descriptor, 0, 0, frame->pixels.data()), 0x000000, 30));
    int brightest = 0;
    for (int y = 0; y < 720; y += 4)
        for (int x = 0; x < 1280; x += 4)
            brightest = std::max(brightest, static_cast<int>(ReadPixel(frame->descriptor, x, y, frame->pixels.data()) & 0xFF));
    EXPECT_GT(brightest, 200);
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(MjpegCamera, AGrabThatFindsNoNewFrameGivesTheLastPictureAgain)
{
    ObservedCamera camera(video_.Catalog(), kSimulatedMjpegCameraName);
    const auto tearDown = qScopeGuard([&] {
        camera.ResumeDelivery();
        video_.TearDown();
    });
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), nullptr, "1280x720 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());
    ASSERT_TRUE(camera.StartCounting());
    const auto pixels = [](const FrameBuffer& frame) {
        return std::vector<uint8_t>(frame.pixels.data(), frame.pixels.data() + frame.header().biSizeImage);
    };
    // Lets the camera deliver, then holds it with a new frame waiting at the grabber.
    const auto grabNewFrame = [&] {
        camera.ResumeDelivery();
        const int delivered = camera.Delivered();
        std::optional<FrameBuffer> frame;
        if (WaitUntil([&] { return camera.Delivered() >= delivered + 2; }) && camera.HoldDelivery())
            frame = video_.GrabFrame();
        return frame;
    };

    // Two new frames in a row, as from a camera quicker than the grabs; then the camera
    // falls behind.
    ASSERT_TRUE(grabNewFrame());
    const std::optional<FrameBuffer> newest = grabNewFrame();
    ASSERT_TRUE(newest);
    for (int repeat = 0; repeat < 3; ++repeat) {
        const std::optional<FrameBuffer> again = video_.GrabFrame();
        ASSERT_TRUE(again);
        EXPECT_EQ(pixels(*again), pixels(*newest)) << "repeat " << repeat;
    }

    // The ball moves on once frames come again.
    const std::optional<FrameBuffer> next = grabNewFrame();
    ASSERT_TRUE(next);
    EXPECT_NE(pixels(*next), pixels(*newest));
}

namespace {

// One sample of colour bars, 320 x 240, from a pipeline description ending in an appsink.
GstSamplePtr BarsSample(const std::string& tail)
{
    const std::string description =
        "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=I420,width=320,height=240 ! " + tail
        + " ! appsink name=sink";
    GstElementPtr pipeline = TakeNew(gst_parse_launch(description.c_str(), nullptr));
    if (!pipeline)
        return nullptr;
    GstElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstSamplePtr sample(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return sample;
}

class DecodedSamples : public SimulatedCapture {};

} // namespace

TEST_F(DecodedSamples, TurnJpegAndRawSamplesIntoBottomUpFrames)
{
    struct Case {
        const char* tail;
        int requestedBits;
        uint16_t bits;
    };
    const Case cases[] = {{"jpegenc", 24, 24}, {"identity", 24, 24}, {"identity", 12, 24}, {"identity", 32, 32},
                          {"videoconvert ! video/x-raw,format=BGR", 24, 24}};
    for (const Case& c : cases) {
        const GstSamplePtr sample = BarsSample(c.tail);
        ASSERT_TRUE(sample) << c.tail;
        FrameDecoder decoder(c.requestedBits);
        for (int again = 0; again < 2; ++again) {
            const std::optional<FrameBuffer> frame = decoder.Decode(sample.get());
            ASSERT_TRUE(frame) << c.tail;
            EXPECT_EQ(frame->header().biWidth, 320);
            EXPECT_EQ(frame->header().biHeight, 240);
            EXPECT_EQ(frame->header().biBitCount, c.bits) << c.tail;
            // White bar at the top left, a dark blue block at the bottom left.
            const uint32_t top = ReadPixel(frame->descriptor, 8, 235, frame->pixels.data());
            const uint32_t bottom = ReadPixel(frame->descriptor, 8, 4, frame->pixels.data());
            EXPECT_TRUE(Near(top, 0xFFFFFF, 60)) << c.tail << std::hex << " " << top;
            EXPECT_LT(bottom >> 16, 40u) << c.tail << std::hex << " " << bottom;
            EXPECT_GT(bottom & 0xFF, 100u) << c.tail << std::hex << " " << bottom;
            // A decoded JPEG keeps the camera's picture for saving; raw video has none.
            if (std::string(c.tail) == "jpegenc") {
                ASSERT_TRUE(frame->cameraJpeg) << c.tail;
                GstBuffer* buffer = gst_sample_get_buffer(sample.get());
                std::vector<uint8_t> bytes(gst_buffer_get_size(buffer));
                gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
                EXPECT_EQ(*frame->cameraJpeg, bytes);
            } else {
                EXPECT_FALSE(frame->cameraJpeg) << c.tail;
            }
        }
    }
}

TEST_F(DecodedSamples, ADamagedJpegGivesNothingAndTheNextOneDecodes)
{
    const GstSamplePtr good = BarsSample("jpegenc");
    ASSERT_TRUE(good);
    GstBuffer* whole = gst_sample_get_buffer(good.get());
    GstBuffer* cut = gst_buffer_copy_region(whole, GST_BUFFER_COPY_ALL, 0, gst_buffer_get_size(whole) / 3);
    const GstSamplePtr damaged(gst_sample_new(cut, gst_sample_get_caps(good.get()), nullptr, nullptr));
    gst_buffer_unref(cut);

    FrameDecoder decoder(24);
    EXPECT_FALSE(decoder.Decode(damaged.get()));
    EXPECT_TRUE(decoder.Decode(good.get()));
    // A JPEG is never grabbed at another depth.
    FrameDecoder grey(8);
    EXPECT_FALSE(grey.Decode(good.get()));
}
