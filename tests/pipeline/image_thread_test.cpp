// The image worker on its real thread and timers, fed by a frame source that hands out
// prepared frames, writing into recorded displays and real views and folders. The
// tick's timing, one timer at a time, is tested by hand in frame_ticker_test.

#include "ostrevo/pipeline/image_thread.h"

#include "support/prepared_frame_source.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include "common/archive_layout.h"
#include "ostrevo/workers/worker_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

class ImageThreadTest : public ::testing::Test {
protected:
    ImageThreadTest() : views(display)
    {
        settings.SaveEvery = 20;
        settings.MuxerSpeed = 20;
        for (int s = 0; s < kSlotCount; ++s) {
            settings.Cameras[s].ArchivePath = dir.Path() + "/";
            settings.Cameras[s].StaticPathFile = dir.File("static.jpg");
        }
    }
    ~ImageThreadTest() override { StopWorker(); }

    void StartWorker()
    {
        worker = std::make_unique<CImageThread>(
            registry, CImageThread::Dependencies{settings, source, views, display, inputPin});
        worker->Resume();
    }

    void StopWorker()
    {
        if (!worker)
            return;
        worker->PostMessage(WorkerMessage::kStop);
        EXPECT_TRUE(worker->Wait(std::chrono::milliseconds(20000)));
        worker.reset();
    }

    // The grey of the view's current image at its first pixel, or -1 without one.
    int ViewGrey(int slot) const
    {
        const auto image = views[slot].Image();
        return image ? image->pixels.data()[0] : -1;
    }

    size_t ArchiveFiles() const { return ListArchiveNames(dir.Path(), settings.CameraNumber, 'A').size(); }

    TempDir dir;
    StationSettings settings;
    RecordingDisplay display;
    CameraViews views;
    WorkerRegistry registry;
    InputPinChoice inputPin;
    PreparedFrameSource source;
    std::unique_ptr<CImageThread> worker;
};

TEST_F(ImageThreadTest, SingleCameraProcessesFramesIntoSlotA)
{
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return display.TextsOf(ControlId::kMotionMeter).size() >= 3; }));
    StopWorker();

    EXPECT_EQ(ViewGrey(0), PreparedFrameSource::InputGrey(-1));
    EXPECT_TRUE(views[0].IsActive());
    for (int s = 1; s < kSlotCount; ++s)
        EXPECT_EQ(ViewGrey(s), -1) << s;
    const auto texts = display.TextsOf(ControlId::kMotionMeter);
    EXPECT_EQ(texts.front(), " "); // the reload at start resets the meter
    EXPECT_EQ(texts.back(), "Motion Detection Meter: 0");
    EXPECT_FALSE(display.TextsOf(ControlId::kFrameRateText).empty());
    EXPECT_EQ(registry.Count(WorkerGroup::Image), 0u); // removed itself when it ended
}

TEST_F(ImageThreadTest, MultiplexerServesEnabledSlotsInTurnAndMarksSkippedOnesInactive)
{
    settings.EnableMux = 1;
    for (int s : {0, 2, 5})
        settings.Cameras[s].MuxerInputs = 1;
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return source.Routes().size() >= 7; }));
    StopWorker();

    const auto routes = source.Routes();
    const std::vector<int> cycle = {2, 5, 0};
    for (size_t i = 0; i < routes.size(); ++i)
        EXPECT_EQ(routes[i], cycle[i % 3]) << i;
    // Each served slot shows the frame of its own input: the input is switched one
    // period before the frame is grabbed.
    EXPECT_EQ(ViewGrey(2), PreparedFrameSource::InputGrey(2));
    EXPECT_EQ(ViewGrey(5), PreparedFrameSource::InputGrey(5));
    EXPECT_EQ(ViewGrey(0), PreparedFrameSource::InputGrey(0));
    for (int s : {1, 3, 4, 6, 7}) {
        EXPECT_EQ(ViewGrey(s), -1) << s;
        EXPECT_FALSE(views[s].IsActive()) << s;
    }
    size_t skippedRepaints = 0;
    for (const auto& call : display.Calls())
        if (call.kind == DisplayCall::Kind::InvalidateView && call.id == 1 && call.a == 1)
            ++skippedRepaints;
    EXPECT_GT(skippedRepaints, 2u); // the reload and every pass over B
}

TEST_F(ImageThreadTest, RefusedInputSwitchEndsMultiplexingButKeepsTheFrame)
{
    settings.EnableMux = 1;
    settings.Cameras[0].MuxerInputs = 1;
    settings.Cameras[1].MuxerInputs = 1;
    source.SetRouteResult(0);
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] {
        const auto lock = settings.Lock();
        return lock && settings.EnableMux == 0;
    }));
    ASSERT_TRUE(WaitUntil([&] { return source.Grabs() >= 3; }));
    StopWorker();

    EXPECT_EQ(source.Routes().size(), 1u); // single-camera from then on
    EXPECT_NE(ViewGrey(0), -1);            // the frame grabbed at the failed switch
    EXPECT_EQ(ViewGrey(1), -1);
}

TEST_F(ImageThreadTest, MultiplexingWithNoEnabledSlotRunsSlotAAlone)
{
    settings.EnableMux = 1;
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return source.Grabs() >= 3; }));
    StopWorker();
    EXPECT_TRUE(source.Routes().empty());
    EXPECT_NE(ViewGrey(0), -1);
}

TEST_F(ImageThreadTest, ReloadRoutesTheSelectedInputWhenNotMultiplexing)
{
    source.SetVideoInputs(4);
    inputPin.Select(2);
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return !source.Routes().empty(); }));
    StopWorker();
    EXPECT_EQ(source.Routes().front(), 2);
    DisplayCall enable{};
    ASSERT_TRUE(display.Last(DisplayCall::Kind::Enable, ControlId::kInputPinList, enable));
    EXPECT_EQ(enable.a, 1);
}

TEST_F(ImageThreadTest, ExpiredSettingsWaitSkipsTheReloadAndRetriesIt)
{
    settings.LockWait = std::chrono::milliseconds(30);
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return source.Grabs() >= 2; }));
    {
        auto held = std::unique_lock(settings.SettingsLock);
        settings.Cameras[0].TriggerLevel = 0; // every frame is motion once reloaded
        worker->PostMessage(WorkerMessage::kReload);
        const int grabs = source.Grabs();
        // Frames go on with the old copy while the settings are held.
        ASSERT_TRUE(WaitUntil([&] { return source.Grabs() >= grabs + 3; }));
    }
    ASSERT_TRUE(WaitUntil([&] {
        DisplayCall color{};
        return display.Last(DisplayCall::Kind::MeterColor, ControlId::kMotionMeter, color) && color.a == 0x0000FF;
    }));
}

TEST_F(ImageThreadTest, ReloadEndsPendingMotionSaves)
{
    // Frames alternate black and white from the fourth grab on, so each is motion.
    std::atomic<bool> flicker{false};
    PreparedFrameSource flickering([&](int, int index) {
        FrameBuffer frame = FrameBuffer::Create(64, 48, 24);
        const uint8_t grey = flicker && index % 2 ? 255 : 0;
        std::memset(frame.pixels.data(), grey, frame.header().biSizeImage);
        return frame;
    });
    CameraSettings& a = settings.Cameras[0];
    a.EnableArchving = 1;
    a.EnableArchiveMotion = 1;
    a.SaveCount = 1000;
    a.TriggerLevel = 100;
    worker = std::make_unique<CImageThread>(
        registry, CImageThread::Dependencies{settings, flickering, views, display, inputPin});
    worker->Resume();

    // Right after the start's reload nothing is pending: steady frames save nothing.
    ASSERT_TRUE(WaitUntil([&] { return flickering.Grabs() >= 4; }));
    EXPECT_EQ(ArchiveFiles(), 0u);

    flicker = true;
    ASSERT_TRUE(WaitUntil([&] { return ArchiveFiles() >= 2; }));
    flicker = false; // steady again: saves continue only because of the pending count
    const int grabsAtSteady = flickering.Grabs();
    ASSERT_TRUE(WaitUntil([&] { return flickering.Grabs() >= grabsAtSteady + 3; }));
    const size_t whilePending = ArchiveFiles();

    worker->PostMessage(WorkerMessage::kReload);
    ASSERT_TRUE(WaitUntil([&] { return flickering.Grabs() >= grabsAtSteady + 6; }));
    const size_t afterReload = ArchiveFiles();
    const int grabsAfterReload = flickering.Grabs();
    ASSERT_TRUE(WaitUntil([&] { return flickering.Grabs() >= grabsAfterReload + 4; }));
    StopWorker();
    EXPECT_GT(whilePending, 2u);
    EXPECT_EQ(ArchiveFiles(), afterReload);
}

TEST_F(ImageThreadTest, RefusedRegistrationEndsTheWorkerAtOnce)
{
    registry.StopAll(std::chrono::milliseconds(0));
    StartWorker();
    EXPECT_TRUE(worker->Wait(std::chrono::milliseconds(20000)));
    EXPECT_EQ(source.Grabs(), 0);
}

} // namespace

namespace {

TEST_F(ImageThreadTest, DestroyingARunningWorkerEndsItsThreadFirst)
{
    StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return source.Grabs() >= 2; }));
    worker.reset(); // no stop message first: the worker ends its own thread
    const int grabs = source.Grabs();
    QThread::msleep(100);
    EXPECT_EQ(source.Grabs(), grabs);
}

} // namespace
