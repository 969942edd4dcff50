// What the image worker tells the health alarms, with real views and folders and a
// prepared device: a device that repeats one picture, a black picture, an archive folder
// that refuses writes and a device that gives nothing each raise their alarm once the
// monitor's stepped clock passes the delay; and a device that starts again is no motion.

#include "ostrevo/pipeline/frame_ticker.h"

#include "support/manual_worker_timer.h"
#include "support/prepared_frame_source.h"
#include "support/read_only_folder.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/test_frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::seconds;

// A picture with detail: grey bands across it.
FrameBuffer BandedFrame(uint32_t shift)
{
    FrameBuffer frame = test_frames::SolidFrame(64, 48, 24, 0x202020);
    for (int32_t band = 0; band < 8; ++band)
        test_frames::FillRect(frame, band * 8, 0, 4, 48, ((band * 30 + shift) % 256) * 0x010101u);
    return frame;
}

class FrameHealth : public ::testing::Test {
protected:
    FrameHealth() : views(display)
    {
        settings.SaveEvery = 1000;
        settings.Cameras[0].ArchivePath = dir.Path() + "/";
        settings.Cameras[0].StaticPathFile = dir.File("static.jpg");
        settings.Cameras[0].EnableArchving = 1;
        timer.SetStep([this] { ticker->TimerStep(); });
        health.SetVideoOn(true);
    }

    void Start()
    {
        ticker = std::make_unique<FrameTicker>(
            FrameTicker::Dependencies{settings, source, views, display, inputPin, &health}, timer,
            [] { return std::time_t{1700000000}; });
        ticker->Start();
    }

    // Fires the worker's timer until the next grab (at most a few hundred steps), then
    // moves the monitor's clock by a second and collects what it tells.
    void NextSecond()
    {
        const int grabs = source.Grabs();
        for (int fired = 0; fired < 400 && source.Grabs() == grabs; ++fired)
            timer.Fire();
        now += seconds(1);
        for (StationEvent& event : health.Evaluate())
            events.push_back(std::move(event));
    }

    std::vector<AlarmKind> AlarmsStarted() const
    {
        std::vector<AlarmKind> started;
        for (const StationEvent& event : events)
            if (event.type == StationEventType::AlarmStart)
                started.push_back(*event.alarm);
        return started;
    }

    TempDir dir;
    StationSettings settings;
    RecordingDisplay display;
    CameraViews views;
    InputPinChoice inputPin;
    ManualWorkerTimer timer;
    std::chrono::steady_clock::time_point now{seconds(5000)};
    HealthMonitor health{[this] { return now; }, [] { return std::chrono::system_clock::now(); }};
    std::function<FrameBuffer(int grab)> nextFrame = [](int grab) { return BandedFrame(grab * 7); };
    PreparedFrameSource source{[this](int, int grab) { return nextFrame(grab); }};
    std::unique_ptr<FrameTicker> ticker;
    std::vector<StationEvent> events;
};

TEST_F(FrameHealth, ADeviceThatRepeatsOnePictureIsFrozen)
{
    nextFrame = [](int) { return BandedFrame(0); };
    Start();
    for (int second = 0; second < 70; ++second)
        NextSecond();
    EXPECT_EQ(AlarmsStarted(), std::vector<AlarmKind>{AlarmKind::FrozenPicture});
    EXPECT_EQ(events.back().slot, 0);
}

TEST_F(FrameHealth, ABlackPictureIsCoveredNotFrozen)
{
    nextFrame = [](int) { return test_frames::SolidFrame(64, 48, 24, 0x000000); };
    Start();
    for (int second = 0; second < 70; ++second)
        NextSecond();
    EXPECT_EQ(AlarmsStarted(), std::vector<AlarmKind>{AlarmKind::Covered});
}

TEST_F(FrameHealth, AnArchiveFolderThatRefusesWritesIsADiskProblemUntilSavesLandAgain)
{
    ReadOnlyFolder folder;
    folder.MakeReadOnly();
    settings.Cameras[0].ArchivePath = folder.Path() + "/";
    Start();
    NextSecond();
    NextSecond();
    ASSERT_EQ(AlarmsStarted(), std::vector<AlarmKind>{AlarmKind::Disk});

    settings.Cameras[0].ArchivePath = dir.Path() + "/";
    ticker->RequestReload();
    NextSecond();
    NextSecond();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, StationEventType::AlarmEnd);
    EXPECT_EQ(events.back().alarm, AlarmKind::Disk);
    EXPECT_FALSE(health.NewestImage(0).empty());
}

TEST_F(FrameHealth, ADeviceThatGivesNothingHasNoPicture)
{
    Start();
    NextSecond();
    source.SetStarved(true);
    for (int second = 0; second < 35; ++second) {
        for (int fired = 0; fired < 10; ++fired)
            timer.Fire();
        now += seconds(1);
        for (StationEvent& event : health.Evaluate())
            events.push_back(std::move(event));
    }
    EXPECT_EQ(AlarmsStarted(), std::vector<AlarmKind>{AlarmKind::NoPicture});
    EXPECT_EQ(events.back().slot, -1);
}

// The first picture after the device started again differs from the last one before it
// as much as a picture can; it is no motion. A change after it still is.
TEST_F(FrameHealth, ADeviceThatStartsAgainIsNoMotion)
{
    uint32_t grey = 0x000000;
    nextFrame = [&grey](int) { return test_frames::SolidFrame(64, 48, 24, grey); };
    Start();
    NextSecond();
    source.Restarted();
    grey = 0xFFFFFF;
    NextSecond();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(display.TextsOf(ControlId::kMotionMeter).back(), "Motion Detection Meter: 0");

    grey = 0x000000;
    NextSecond();
    EXPECT_EQ(display.TextsOf(ControlId::kMotionMeter).back(), "Motion Detection Meter: 255");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, StationEventType::MotionStart);
}

} // namespace
