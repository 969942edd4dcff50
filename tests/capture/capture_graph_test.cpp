// The capture graph on the simulated devices: building it and its failures, the frames
// it hands out, the preview, a device that fails as it starts or while running, and
// grabbing on another thread while the window thread tears down and rebuilds.

#include "capture_test_support.h"

#include "ostrevo/capture/graph/preview_sink.h"
#include "support/controlled_camera.h"
#include "support/watched_simulated_devices.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Adds nothing to SimulatedCapture; it gives these tests a suite name of their own.
class CaptureGraph : public SimulatedCapture {};

} // namespace

// The text is checked before the running graph is touched, so a refusal returns 1 and costs
// nothing. A zero width or height counts as a missing number. A format that reads well but that
// the device lacks fails later, with the old graph already gone, as the next test shows.
TEST_F(CaptureGraph, AFormatWithoutThreeNumbersIsRefusedAndTheRunningGraphGoesOn)
{
    ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
    for (const char* text : {"320x240", "0x240 24 bit", "320x0 24 bit", ""}) {
        EXPECT_EQ(video_.Initialize(CameraIndex(), nullptr, text), 1) << text;
        EXPECT_TRUE(video_.IsRunning()) << text;
    }
    const auto shown = messages_.Shown();
    ASSERT_EQ(shown.size(), 4u);
    for (const ShownMessage& message : shown) {
        EXPECT_EQ(message.text, "The Device Format is not supported");
        EXPECT_EQ(message.caption, "Initialize Failed");
        EXPECT_EQ(message.icon, MessageIcon::Error);
    }
    // IsRunning alone could be a stale flag; a frame shows that samples can still be grabbed after
    // four refusals.
    EXPECT_TRUE(WaitForFrame());
}

TEST_F(CaptureGraph, AFailingBuildShowsItsStepAndLeavesTheObjectIdle)
{
    struct Case {
        int deviceOffset; // from the camera's index
        const char* format;
        const char* text;
    };
    // The first two cases name positions where there is no device, beyond the end and below zero.
    // In the others the device exists but lacks the format: 320x240 at 32 bit works on the camera
    // itself, yet not on the device one place after it.
    const Case cases[] = {
        {3, "320x240 24 bit", "Failed to Add the Device Filter to the GraphBuilder"},
        {-1000, "320x240 24 bit", "Failed to Add the Device Filter to the GraphBuilder"},
        {0, "800x600 24 bit", "Failed to Set Video Format"},
        {0, "320x240 15 bit", "Failed to Set Video Format"},
        {1, "320x240 32 bit", "Failed to Set Video Format"},
    };
    for (const Case& c : cases) {
        // Every round starts from a running graph, so the idle state checked below is the work of
        // the failed build and not left over from the round before.
        ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
        // The recorder keeps the messages of earlier rounds, so the check is for exactly one more
        // than before.
        const size_t before = messages_.Shown().size();
        EXPECT_NE(video_.Initialize(CameraIndex() + c.deviceOffset, nullptr, c.format), 0) << c.text;
        const auto shown = messages_.Shown();
        ASSERT_EQ(shown.size(), before + 1) << c.format;
        EXPECT_EQ(shown.back().text, c.text) << c.format;
        EXPECT_EQ(shown.back().caption, "Init Failed");
        EXPECT_EQ(shown.back().icon, MessageIcon::Error);
        EXPECT_FALSE(video_.IsRunning());
        EXPECT_FALSE(video_.GrabFrame());
        EXPECT_EQ(video_.ListVideoInputs(), -1);
        EXPECT_EQ(video_.RouteVideoInput(0), -1);
        BitmapInfoHeader header;
        EXPECT_FALSE(video_.GetCurrentFormat(header));
    }
}

// The device belongs to one graph at a time. The second object's failure must not disturb the
// first, and the device must be free again once the first is torn down, which the last Initialize
// proves.
TEST_F(CaptureGraph, ADeviceOpenInAnotherGraphCannotBeRendered)
{
    ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
    // Both objects report to the same recorder, so the counts below cover the two together.
    CDXVideo second(messages_);
    EXPECT_NE(second.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
    ASSERT_EQ(messages_.Shown().size(), 1u);
    EXPECT_EQ(messages_.Shown()[0].text, "Failed to Render Stream, Device may already be in use");
    EXPECT_FALSE(second.IsRunning());
    EXPECT_TRUE(video_.IsRunning());

    // A second Initialize of the same object first lets go of the device it holds.
    ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, "640x480 24 bit"), 0);
    EXPECT_EQ(messages_.Shown().size(), 1u);
    const std::optional<FrameBuffer> frame = WaitForFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header().biWidth, 640);
    // Tearing down twice is allowed; the second call finds no graph.
    video_.TearDown();
    video_.TearDown();
    EXPECT_EQ(second.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
}

TEST_F(CaptureGraph, FramesComeInTheGrabbedFormatBottomUpWithPaddedRows)
{
    struct Case {
        const char* format;
        int width;
        int height;
        uint16_t bits;
    };
    // The delivered depth equals the requested one except for 12 bit, which arrives as 24 bit.
    const Case cases[] = {
        {"320x240 24 bit", 320, 240, 24}, {"640x480 24 bit", 640, 480, 24}, {"320x240 32 bit", 320, 240, 32},
        {"320x240 16 bit", 320, 240, 16}, {"320x240 12 bit", 320, 240, 24}, {"320x240 8 bit", 320, 240, 8},
    };
    for (const Case& c : cases) {
        // No tear-down between rounds: each Initialize replaces the graph of the round before.
        ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, c.format), 0) << c.format;
        const std::optional<FrameBuffer> frame = WaitForFrame();
        ASSERT_TRUE(frame) << c.format;
        const BitmapInfoHeader& h = frame->header();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width) << c.format;
        EXPECT_EQ(h.biHeight, c.height) << c.format;
        EXPECT_EQ(h.biBitCount, c.bits) << c.format;
        EXPECT_EQ(h.biCompression, 0u);
        // For 320x240 at 16 bit, a row is 640 bytes and the image 153600.
        EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(DibStride(c.width, c.bits) * c.height)) << c.format;
        EXPECT_EQ(frame->size, static_cast<int32_t>(h.biSizeImage));
        EXPECT_GE(frame->pixels.capacity(), h.biSizeImage);
        // The reported format is that of the delivered frames, not of the request: after "320x240
        // 12 bit" it also says 24.
        BitmapInfoHeader current;
        ASSERT_TRUE(video_.GetCurrentFormat(current));
        EXPECT_EQ(current.biBitCount, c.bits);
        EXPECT_EQ(current.biWidth, c.width);
    }
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(CaptureGraph, TheTopRowOfThePictureIsTheLastStoredRow)
{
    // The card's first input shows colour bars: white at the top left, a dark blue block
    // at the bottom left.
    ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
    const std::optional<FrameBuffer> frame = WaitForFrame();
    ASSERT_TRUE(frame);
    // ReadPixel counts rows as stored, so 239 is the top of the picture and 0 the bottom. The
    // tolerance of 30 per channel leaves room for inexact colours.
    const uint32_t top = ReadPixel(frame->descriptor, 2, 239, frame->pixels.data());
    const uint32_t bottom = ReadPixel(frame->descriptor, 2, 0, frame->pixels.data());
    EXPECT_TRUE(Near(top, 0xFFFFFF, 30)) << std::hex << top;
    EXPECT_TRUE(Near(bottom, 0x000080, 30)) << std::hex << bottom;
}

TEST_F(CaptureGraph, NothingIsGrabbedBeforeTheFirstSampleOrWithoutAGraph)
{
    EXPECT_FALSE(video_.IsRunning());
    EXPECT_FALSE(video_.GrabFrame());
    WatchedSimulatedDevices devices(video_.Catalog());
    // Held before the graph is built, so no sample can slip in between Initialize and the first
    // grab.
    devices.HoldDeliveries(true);
    const int result = video_.Initialize(devices.CameraIndex(), nullptr, "320x240 24 bit");
    const std::optional<FrameBuffer> early = video_.GrabFrame();
    // The format is known before the first sample.
    BitmapInfoHeader current;
    const bool formatKnown = video_.GetCurrentFormat(current);
    // Results are only stored up to here and checked afterwards. A failing ASSERT leaves the test
    // at once, and before this line it would do so with deliveries still held.
    devices.HoldDeliveries(false);
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(video_.IsRunning());
    EXPECT_FALSE(early);
    ASSERT_TRUE(formatKnown);
    EXPECT_EQ(current.biWidth, 320);
    EXPECT_EQ(current.biHeight, 240);
    EXPECT_EQ(current.biBitCount, 24);
    EXPECT_TRUE(WaitForFrame());
    // The last sample is handed out again until a newer one arrives.
    EXPECT_TRUE(video_.GrabFrame());
}

namespace {

// Stands in for the preview window and records what it is given. The flag is atomic and everything
// else is behind the mutex, so pictures may arrive on one thread while the test reads on another.
class RecordingPreview : public PreviewSink {
public:
    bool WantsPictures() const override { return wanted_.load(); }
    void SetWanted(bool wanted) { wanted_ = wanted; }
    void ShowPreview(const QImage& picture) override
    {
        std::lock_guard lock(mutex_);
        pictures_.push_back(picture);
    }
    void HidePreview() override
    {
        std::lock_guard lock(mutex_);
        hidden_ = true;
        // Freezes the count at the moment of hiding. A picture shown later makes Pictures() longer
        // than this, which is how a late delivery is noticed.
        picturesWhenHidden_ = pictures_.size();
    }
    std::vector<QImage> Pictures() const
    {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can go through it while more pictures
        // arrive.
        return pictures_;
    }
    bool Hidden() const
    {
        std::lock_guard lock(mutex_);
        return hidden_;
    }
    size_t PicturesWhenHidden() const
    {
        std::lock_guard lock(mutex_);
        return picturesWhenHidden_;
    }

private:
    std::atomic<bool> wanted_{true};
    mutable std::mutex mutex_;
    std::vector<QImage> pictures_;
    bool hidden_ = false;
    size_t picturesWhenHidden_ = 0;
};

} // namespace

TEST_F(CaptureGraph, ThePreviewShowsTheLivePictureUntilTearDown)
{
    RecordingPreview preview;
    ASSERT_EQ(video_.Initialize(CardIndex(), &preview, "320x240 24 bit"), 0);
    // Two pictures rather than one, since a single one would not show that the preview keeps being
    // updated.
    ASSERT_TRUE(WaitUntil([&] { return preview.Pictures().size() >= 2; }));
    const QImage picture = preview.Pictures().front();
    EXPECT_EQ(picture.size(), QSize(320, 240));
    // Top-down: the white bar is at the top.
    EXPECT_GT(qGray(picture.pixel(2, 0)), 150);
    // The dark blue block has hardly any red. Row 239 is the bottom here, the reverse of the
    // stored frames, where 239 is the top.
    EXPECT_LT(qRed(picture.pixel(2, 239)), 60);
    EXPECT_FALSE(preview.Hidden());
    video_.TearDown();
    EXPECT_TRUE(preview.Hidden());
    // Equal counts mean that no picture came after HidePreview.
    EXPECT_EQ(preview.Pictures().size(), preview.PicturesWhenHidden());
}

TEST_F(CaptureGraph, APreviewThatWantsNoPicturesGetsNoneWhileTheGrabberRuns)
{
    RecordingPreview preview;
    preview.SetWanted(false);
    ASSERT_EQ(video_.Initialize(CardIndex(), &preview, "320x240 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());
    // Several preview periods pass with samples flowing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(video_.IsRunning());
    EXPECT_TRUE(preview.Pictures().empty());
    // The wish is asked for again while the graph runs, so the change takes effect without a new
    // Initialize.
    preview.SetWanted(true);
    EXPECT_TRUE(WaitUntil([&] { return !preview.Pictures().empty(); }));
    // The preview is a local that ends before the fixture's video_, so the graph that was given
    // its address has to go first.
    video_.TearDown();
}

TEST_F(CaptureGraph, AGraphThatIsReplacedOrTornDownIsFreed)
{
    WatchedSimulatedDevices devices(video_.Catalog());
    RecordingPreview preview;
    ASSERT_EQ(video_.Initialize(devices.CardIndex(), &preview, "320x240 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());
    // Routing, listing inputs and showing previews all happen before the replacement, so a
    // reference to the old graph kept by one of them would show in the count of live sources
    // below.
    EXPECT_EQ(video_.RouteVideoInput(2), 1);
    EXPECT_EQ(video_.ListVideoInputs(), 4);
    EXPECT_TRUE(WaitUntil([&] { return !preview.Pictures().empty(); }));
    ASSERT_EQ(video_.Initialize(devices.CameraIndex(), nullptr, "320x240 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());
    // One is the new camera's source; the card's would make it two.
    EXPECT_EQ(devices.LiveSources(), 1);
    video_.TearDown();
    EXPECT_EQ(devices.LiveSources(), 0);
}

// A failure takes effect in two steps: the object first stops counting as running, and the graph
// goes later, when this thread handles its events. RouteVideoInput returning -1 marks the end of
// the second step. After that the same device can be started again on the same object.
TEST_F(CaptureGraph, ADeviceThatFailsWhileRunningEndsIdleAndCanStartAgain)
{
    WatchedSimulatedDevices devices(video_.Catalog());
    ASSERT_EQ(video_.Initialize(devices.CardIndex(), nullptr, "320x240 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());
    devices.FailStreaming();
    EXPECT_TRUE(WaitUntil([&] { return !video_.IsRunning(); }));
    // The graph is torn down on this thread's event loop.
    EXPECT_TRUE(WaitUntil([&] { return video_.RouteVideoInput(0) == -1; }));
    EXPECT_FALSE(video_.GrabFrame());
    // The failure is never silent.
    ASSERT_TRUE(WaitUntil([&] { return !messages_.Shown().empty(); }));
    EXPECT_EQ(messages_.Shown()[0].text, WatchedSimulatedDevices::kFailureText);

    ASSERT_EQ(video_.Initialize(devices.CardIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_TRUE(WaitForFrame());
    EXPECT_TRUE(video_.IsRunning());
}

TEST_F(CaptureGraph, GrabbingOnAnotherThreadSurvivesTearDownsAndRebuilds)
{
    WatchedSimulatedDevices devices(video_.Catalog());
    const int card = devices.CardIndex();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> badFrames{0};
    std::thread worker([&] {
        int n = 0;
        while (!stop.load()) {
            // Only a hint: the graph may be torn down between this check and the grab, which is
            // why the result of GrabFrame is tested as well.
            if (video_.IsRunning()) {
                if (const std::optional<FrameBuffer> frame = video_.GrabFrame()) {
                    ++frames;
                    const BitmapInfoHeader& h = frame->header();
                    // Worked out from the frame's own header, because the format changes between
                    // rounds and this thread does not know which one is current.
                    const auto expectedBytes = static_cast<uint32_t>(DibStride(h.biWidth, h.biBitCount) * h.biHeight);
                    if (!frame->HasPixels() || h.biSizeImage != expectedBytes)
                        ++badFrames;
                }
            }
            // Cycles through the card's four inputs. The results of this call and the next are
            // ignored, since between two graphs both rightly fail with -1.
            video_.RouteVideoInput(n++ % 4);
            video_.ListVideoInputs();
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 4; ++round) {
        const char* format = round % 2 ? "640x480 24 bit" : "320x240 24 bit";
        ASSERT_EQ(video_.Initialize(card, nullptr, format), 0);
        // Taken after the rebuild, so the wait below asks for at least one further frame in each
        // round and not just one over the whole test.
        const int seen = frames.load();
        EXPECT_TRUE(WaitUntil([&] { return frames.load() > seen; }));
        video_.TearDown();
    }
    // The worker uses video_ and the local counters, so it must have ended before the totals are
    // read and the locals go.
    stop = true;
    worker.join();
    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(devices.LiveSources(), 0);
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(CaptureGraph, ADeviceThatFailsOnceItStreamsFailsToStartAndLeavesTheObjectIdle)
{
    ControlledCamera camera(video_.Catalog());
    int failuresReported = 0;
    video_.SetFailureHandler([&](const std::string&) { ++failuresReported; });
    // Only one start fails, so the second Initialize below can succeed on the same device and show
    // that the failed one left nothing behind.
    camera.FailNextStarts(1);

    EXPECT_NE(video_.Initialize(camera.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    const auto shown = messages_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    // The step, then what the device said.
    EXPECT_EQ(shown[0].text, std::string("Failed to Start Video\n") + ControlledCamera::kStartError);
    EXPECT_EQ(shown[0].caption, "Init Failed");
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    EXPECT_FALSE(video_.IsRunning());
    EXPECT_EQ(video_.RouteVideoInput(0), -1);
    EXPECT_EQ(video_.ListVideoInputs(), -1);
    // The device's error, queued before the build gave up, is no failure of a running graph.
    QCoreApplication::processEvents();
    // A failed start is reported by the return value and one message; the failure handler is only
    // for graphs that were already running.
    EXPECT_EQ(failuresReported, 0);

    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_TRUE(WaitForFrame());
    EXPECT_EQ(messages_.Shown().size(), 1u);
}

TEST_F(CaptureGraph, ADeviceThatFailsWhileRunningIsReportedWithItsErrorAfterTheTearDown)
{
    ControlledCamera camera(video_.Catalog());
    std::vector<std::string> reported;
    // Starts as true, so the check below passes only if the handler ran and found the object idle.
    bool runningWhenReported = true;
    video_.SetFailureHandler([&](const std::string& deviceError) {
        reported.push_back(deviceError);
        // Asks from inside the handler. Both conditions matter: IsRunning turns false before the
        // graph is gone, and only -1 from RouteVideoInput shows that the tear-down is complete, so
        // a handler may start the device again.
        runningWhenReported = video_.IsRunning() || video_.RouteVideoInput(0) != -1;
    });
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());

    camera.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<std::string>{ControlledCamera::kUnplugError});
    EXPECT_FALSE(runningWhenReported);
    // The device's error is shown, once, after the failure handler has run.
    auto shown = messages_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, ControlledCamera::kUnplugError);
    EXPECT_EQ(shown[0].caption, "Video Failed");
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    // A user's tear-down is no failure.
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    video_.TearDown();
    // Lets a report that the tear-down might have queued arrive before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(messages_.Shown().size(), 1u);
}

// Restart builds the graph as Initialize does, but hands the reason back through its last
// parameter and shows nothing.
TEST_F(CaptureGraph, ARestartSaysWhyItFailedWithoutAMessage)
{
    ControlledCamera camera(video_.Catalog());
    struct Case {
        int device;
        const char* format;
        const char* reason;
    };
    // One case for each stage that can fail: the start, the device, the format the device lacks
    // and the text that cannot be read. For a failed start the reason is the device's own error,
    // without the "Failed to Start Video" line that Initialize puts before it.
    const Case cases[] = {
        {camera.DeviceIndex(), "320x240 24 bit", ControlledCamera::kStartError},
        {camera.DeviceIndex() + 1, "320x240 24 bit", "Failed to Add the Device Filter to the GraphBuilder"},
        {camera.DeviceIndex(), "640x480 24 bit", "Failed to Set Video Format"},
        {camera.DeviceIndex(), "320x240", "The Device Format is not supported"},
    };
    for (const Case& c : cases) {
        camera.FailNextStarts(1);
        std::string reason;
        EXPECT_NE(video_.Restart(c.device, nullptr, c.format, reason), 0) << c.reason;
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(video_.IsRunning()) << c.reason;
    }
    EXPECT_TRUE(messages_.Shown().empty());
    // The last three cases fail before the device starts, so the failure asked for in the loop is
    // still waiting and would hit the Restart below.
    camera.FailNextStarts(0);
    std::string reason;
    ASSERT_EQ(video_.Restart(camera.DeviceIndex(), nullptr, "320x240 24 bit", reason), 0);
    EXPECT_TRUE(WaitForFrame());
}
