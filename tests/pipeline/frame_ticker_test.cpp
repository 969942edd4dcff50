// The image worker's steps driven by hand on the test's thread: a manual timer records
// each delay armed and fires it on demand, its clock moving only by the delays fired and
// by the time each grab is made to take. Frames are solid greys from a prepared source;
// views, folders and saved files are real, the display records.

#include "ostrevo/pipeline/frame_ticker.h"

#include "support/manual_worker_timer.h"
#include "support/prepared_frame_source.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/test_frames.h"

#include "common/archive_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kIdleColor = 0x800000;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x008000;
constexpr int kStartDelayMs = 100;

class FrameTickerTest : public ::testing::Test {
protected:
    FrameTickerTest() : views(display)
    {
        settings.SaveEvery = 1000;
        settings.MuxerSpeed = 500;
        for (int s = 0; s < kSlotCount; ++s) {
            settings.Cameras[s].ArchivePath = dir.Path() + "/";
            settings.Cameras[s].StaticPathFile = dir.File("static.jpg");
        }
        timer.SetStep([this] { stepContinues = ticker->TimerStep(); });
    }

    void Start()
    {
        ticker = std::make_unique<FrameTicker>(FrameTicker::Dependencies{settings, source, views, display, inputPin}, timer,
                                               [] { return std::time_t{1700000000}; });
        ticker->Start();
    }

    void Multiplex(const std::vector<int>& slots)
    {
        settings.EnableMux = 1;
        for (int s : slots)
            settings.Cameras[s].MuxerInputs = 1;
    }

    // Fires the timer until a frame is grabbed; the delays fired, the last one being
    // that of the tick that grabbed.
    std::vector<int> FiredUntilNextFrame()
    {
        std::vector<int> fired;
        const int grabs = source.Grabs();
        while (source.Grabs() == grabs) {
            if (fired.size() > 2000) {
                ADD_FAILURE() << "no frame grabbed";
                break;
            }
            fired.push_back(timer.Fire());
        }
        return fired;
    }

    // True when a frame was processed for the slot since the display was last cleared.
    bool ProcessedFor(int slot) const
    {
        for (const std::string& text : display.TextsOf(ControlId::kMotionMeter + slot))
            if (text.starts_with("Motion Detection Meter:"))
                return true;
        return false;
    }

    bool RepaintedWithErasing(int slot) const
    {
        for (const DisplayCall& call : display.Calls())
            if (call.kind == DisplayCall::Kind::InvalidateView && call.id == slot && call.a == 1)
                return true;
        return false;
    }

    int64_t LastOf(DisplayCall::Kind kind, int id) const
    {
        DisplayCall call{};
        EXPECT_TRUE(display.Last(kind, id, call)) << id;
        return call.a;
    }

    std::string LastText(int id) const
    {
        DisplayCall call{};
        EXPECT_TRUE(display.Last(DisplayCall::Kind::Text, id, call)) << id;
        return call.text;
    }

    TempDir dir;
    StationSettings settings;
    RecordingDisplay display;
    CameraViews views;
    InputPinChoice inputPin;
    ManualWorkerTimer timer;
    // How long each grab is made to take on the timer's clock.
    std::chrono::milliseconds grabTakes{0};
    // The grey of the next frame; by default each input has its own grey.
    std::function<uint8_t(int routedInput)> nextGrey = [](int input) { return PreparedFrameSource::InputGrey(input); };
    PreparedFrameSource source{[this](int input, int) {
        timer.Advance(grabTakes);
        return test_frames::SolidFrame(64, 48, 24, nextGrey(input) * 0x010101u);
    }};
    std::unique_ptr<FrameTicker> ticker;
    bool stepContinues = true;
};

// Waits longer than a tick are counted out in ticks: the next frame is grabbed only when
// the whole wait has passed, however the timers split it.
struct TickWaitCase {
    int32_t periodMs;
    int grabMs;
    std::vector<int> firedBetweenFrames;
};

class TickWaitTest : public FrameTickerTest, public ::testing::WithParamInterface<TickWaitCase> {};

TEST_P(TickWaitTest, NextFrameWaitsForEveryTick)
{
    const TickWaitCase& c = GetParam();
    settings.SaveEvery = c.periodMs;
    grabTakes = std::chrono::milliseconds(c.grabMs);
    Start();
    EXPECT_EQ(FiredUntilNextFrame(), std::vector<int>{kStartDelayMs});
    EXPECT_EQ(FiredUntilNextFrame(), c.firedBetweenFrames);
    EXPECT_EQ(FiredUntilNextFrame(), c.firedBetweenFrames);
}

std::vector<int> Then(std::vector<int> first, int ticks)
{
    first.insert(first.end(), ticks, 100);
    return first;
}

INSTANTIATE_TEST_SUITE_P(FrameTicker, TickWaitTest,
                         ::testing::Values(TickWaitCase{1000, 50, Then({50}, 9)}, // 950
                                           TickWaitCase{1000, 1200, {0}},        // late: at once
                                           TickWaitCase{1000, 900, {100}},       // exactly one tick
                                           TickWaitCase{1000, 899, {1, 100}},    // 101
                                           TickWaitCase{250, 0, {50, 100, 100}},
                                           TickWaitCase{3000, 0, Then({0}, 30)}),
                         [](const ::testing::TestParamInfo<TickWaitCase>& info) {
                             return "Period" + std::to_string(info.param.periodMs) + "Grab"
                                    + std::to_string(info.param.grabMs);
                         });

// The multiplexed path is paced by MuxerSpeed, the single-camera path by SaveEvery, and
// the frame-rate text shows how long one camera waits between its frames. Multiplexing
// switched on with no input taking part is the single camera.
struct PeriodCase {
    const char* name;
    int32_t EnableMux;
    std::vector<int> inputs;
    int32_t SaveEvery;
    int32_t MuxerSpeed;
    int grabMs;
    int waitMs;
    const char* frameRateText;
};

class PeriodTest : public FrameTickerTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodTest, TickIsPacedByThePathsPeriod)
{
    const PeriodCase& c = GetParam();
    settings.SaveEvery = c.SaveEvery;
    settings.MuxerSpeed = c.MuxerSpeed;
    settings.EnableMux = c.EnableMux;
    for (int s : c.inputs)
        settings.Cameras[s].MuxerInputs = 1;
    grabTakes = std::chrono::milliseconds(c.grabMs);
    Start();
    FiredUntilNextFrame();
    EXPECT_EQ(LastText(ControlId::kFrameRateText), c.frameRateText);
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<int> fired = FiredUntilNextFrame();
        EXPECT_EQ(std::accumulate(fired.begin(), fired.end(), 0), c.waitMs) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameTicker, PeriodTest,
    ::testing::Values(
        PeriodCase{"Single", 0, {}, 1000, 500, 40, 960, "Frame Rate [1.00 FPS] [1.00 Delta]"},
        PeriodCase{"SingleShorterThanMux", 0, {}, 300, 700, 40, 260, "Frame Rate [3.33 FPS] [0.30 Delta]"},
        PeriodCase{"SingleLate", 0, {}, 1000, 500, 1200, 0, "Frame Rate [0.83 FPS] [1.20 Delta]"},
        PeriodCase{"Multiplexed", 1, {0, 2, 5}, 1000, 500, 40, 460, "Frame Rate [0.67 FPS] [1.50 Delta]"},
        PeriodCase{"MultiplexedLongerThanSingle", 1, {0, 1}, 300, 700, 40, 660, "Frame Rate [0.71 FPS] [1.40 Delta]"},
        PeriodCase{"MultiplexedLate", 1, {0, 1}, 1000, 200, 250, 0, "Frame Rate [2.00 FPS] [0.50 Delta]"},
        PeriodCase{"MuxOnWithNoInput", 1, {}, 1000, 500, 40, 960, "Frame Rate [1.00 FPS] [1.00 Delta]"},
        PeriodCase{"MuxOnWithNoInputShorterThanMux", 1, {}, 300, 700, 40, 260, "Frame Rate [3.33 FPS] [0.30 Delta]"}),
    [](const ::testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

// With the capture stopped the worker looks again every 500 ms; with it running but no
// frame to be had, after 100 ms. Neither touches the screen, and while multiplexing the
// same slot is tried again.
struct RetryCase {
    const char* name;
    bool captureRunning;
    bool multiplexing;
    int retryMs;
};

class RetryTest : public FrameTickerTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, RetriesUntilAFrameComes)
{
    const RetryCase& c = GetParam();
    if (c.multiplexing)
        Multiplex({0, 1});
    source.SetRunning(c.captureRunning);
    source.SetStarved(true);
    Start();
    display.Clear();
    timer.TakeDelays();
    for (int retry = 0; retry < 4; ++retry)
        timer.Fire();
    EXPECT_EQ(timer.TakeDelays(), std::vector<int>(4, c.retryMs));
    EXPECT_TRUE(display.Calls().empty());
    EXPECT_TRUE(source.Routes().empty());

    source.SetRunning(true);
    source.SetStarved(false);
    EXPECT_EQ(FiredUntilNextFrame(), std::vector<int>{c.retryMs});
    EXPECT_TRUE(ProcessedFor(0));
    if (c.multiplexing) {
        EXPECT_EQ(source.Routes(), std::vector<int>{1});
    }
}

INSTANTIATE_TEST_SUITE_P(FrameTicker, RetryTest,
                         ::testing::Values(RetryCase{"CaptureStopped", false, false, 500},
                                           RetryCase{"CaptureStoppedWhileMultiplexing", false, true, 500},
                                           RetryCase{"NoFrame", true, false, 100},
                                           RetryCase{"NoFrameWhileMultiplexing", true, true, 100}),
                         [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST_F(FrameTickerTest, StoppedCaptureKeepsTheTicksAlreadyCounted)
{
    grabTakes = std::chrono::milliseconds(50); // 950 to wait: 50 ms, then nine ticks
    Start();
    FiredUntilNextFrame();
    for (int tick = 0; tick < 4; ++tick) // 50 ms and three ticks counted
        timer.Fire();
    source.SetRunning(false);
    for (int retry = 0; retry < 3; ++retry)
        timer.Fire();
    EXPECT_EQ(timer.ArmedDelayMs(), 500);
    source.SetRunning(true);
    EXPECT_EQ(FiredUntilNextFrame(), Then({500}, 5)); // the six ticks still due
}

TEST_F(FrameTickerTest, ReloadResetsTheMetersAndTextsOfEverySlot)
{
    nextGrey = [flip = false](int) mutable { return (flip = !flip) ? uint8_t{0} : uint8_t{255}; };
    Start();
    FiredUntilNextFrame();
    FiredUntilNextFrame();
    ASSERT_EQ(LastOf(DisplayCall::Kind::MeterColor, ControlId::kMotionMeter), kRed);
    ASSERT_EQ(LastOf(DisplayCall::Kind::MeterPosition, ControlId::kMotionMeter), 255);
    ASSERT_TRUE(views[0].IsActive());

    // The tick after the reload finds no capture, so only the reload writes.
    source.SetRunning(false);
    ticker->RequestReload();
    display.Clear();
    timer.Fire();
    for (int s = 0; s < kSlotCount; ++s) {
        EXPECT_EQ(LastOf(DisplayCall::Kind::MeterColor, ControlId::kMotionMeter + s), kIdleColor) << s;
        EXPECT_EQ(LastOf(DisplayCall::Kind::MeterPosition, ControlId::kMotionMeter + s), 0) << s;
        EXPECT_EQ(LastText(ControlId::kMotionMeter + s), " ") << s;
        EXPECT_EQ(LastOf(DisplayCall::Kind::MeterPosition, ControlId::kArchiveMeter + s), 0) << s;
        EXPECT_EQ(LastText(ControlId::kArchiveMeter + s), " ") << s;
        EXPECT_EQ(LastText(ControlId::kFrameRateText + s), " ") << s;
        EXPECT_EQ(LastText(ControlId::kForecastText + s), " ") << s;
        EXPECT_FALSE(views[s].IsActive()) << s;
    }
}

// The motion meter shows each frame's level as its position and in its text, red for
// motion (a level at the trigger counts) and green otherwise.
struct MeterCase {
    int32_t TriggerLevel;
    uint8_t secondGrey; // after a black frame: the level
    uint32_t color;
};

class MeterTest : public FrameTickerTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(MeterTest, MeterShowsTheLevelOfTheFrame)
{
    const MeterCase& c = GetParam();
    settings.Cameras[0].TriggerLevel = c.TriggerLevel;
    nextGrey = [&c, first = true](int) mutable { return std::exchange(first, false) ? uint8_t{0} : c.secondGrey; };
    Start();
    FiredUntilNextFrame();
    display.Clear();
    FiredUntilNextFrame();
    EXPECT_EQ(LastOf(DisplayCall::Kind::MeterPosition, ControlId::kMotionMeter), c.secondGrey);
    EXPECT_EQ(LastText(ControlId::kMotionMeter), "Motion Detection Meter: " + std::to_string(c.secondGrey));
    EXPECT_EQ(LastOf(DisplayCall::Kind::MeterColor, ControlId::kMotionMeter), c.color);
}

INSTANTIATE_TEST_SUITE_P(FrameTicker, MeterTest,
                         ::testing::Values(MeterCase{100, 200, kRed}, MeterCase{100, 100, kRed},
                                           MeterCase{100, 99, kGreen}, MeterCase{0, 0, kRed},
                                           MeterCase{255, 254, kGreen}),
                         [](const ::testing::TestParamInfo<MeterCase>& info) {
                             return "Trigger" + std::to_string(info.param.TriggerLevel) + "Level"
                                    + std::to_string(info.param.secondGrey);
                         });

TEST_F(FrameTickerTest, FailedInputSwitchEndsMultiplexingAndStartsOverAtSlotA)
{
    Multiplex({0, 1, 2});
    Start();
    FiredUntilNextFrame(); // slot A, then input 1 routed
    source.SetRouteResult(0);
    display.Clear();
    FiredUntilNextFrame(); // slot B; routing input 2 fails
    EXPECT_EQ(source.Routes(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(ProcessedFor(1)); // the frame grabbed before the switch
    {
        const auto lock = settings.Lock();
        ASSERT_TRUE(lock);
        EXPECT_EQ(settings.EnableMux, 0);
    }

    display.Clear();
    FiredUntilNextFrame();
    EXPECT_TRUE(ProcessedFor(0)); // single camera from now on
    EXPECT_FALSE(ProcessedFor(1));
    EXPECT_EQ(source.Routes().size(), 2u);

    // Multiplexing switched on again by the settings serves slot A first.
    source.SetRouteResult(1);
    settings.EnableMux = 1;
    ticker->RequestReload();
    display.Clear();
    FiredUntilNextFrame();
    EXPECT_TRUE(ProcessedFor(0));
    EXPECT_FALSE(ProcessedFor(1));
    EXPECT_FALSE(ProcessedFor(2));
    EXPECT_EQ(source.Routes(), (std::vector<int>{1, 2, 1}));
}

TEST_F(FrameTickerTest, SlotDisabledByAReloadGoesInactiveAndTheInputMovesOn)
{
    settings.MuxerSpeed = 100; // every step a tick of the path, no ticks to wait
    Multiplex({0, 1, 2});
    Start();
    for (int frame = 0; frame < 5; ++frame) // A, B, C, A, B: slot C is next
        FiredUntilNextFrame();
    ASSERT_TRUE(views[2].IsActive());
    ASSERT_EQ(source.Routes().back(), 2);

    source.SetRunning(false); // the reload's own step grabs nothing
    settings.Cameras[2].MuxerInputs = 0;
    ticker->RequestReload();
    timer.Fire();
    EXPECT_FALSE(views[2].IsActive());

    source.SetRunning(true);
    display.Clear();
    const int grabs = source.Grabs();
    timer.Fire();
    EXPECT_EQ(source.Grabs(), grabs); // nothing grabbed for C
    EXPECT_FALSE(views[2].IsActive());
    EXPECT_TRUE(RepaintedWithErasing(2));
    EXPECT_FALSE(ProcessedFor(2));
    EXPECT_EQ(source.Routes().back(), 0);

    display.Clear();
    FiredUntilNextFrame();
    EXPECT_TRUE(ProcessedFor(0));
    EXPECT_EQ(source.Routes().back(), 1);
}

TEST_F(FrameTickerTest, MultiplexingWithNoInputArchivesSlotAAlone)
{
    Multiplex({});
    settings.Cameras[0].EnableArchving = 1;
    source.SetVideoInputs(4);
    Start();
    // The card's input list stays off while multiplexing is switched on.
    EXPECT_EQ(LastOf(DisplayCall::Kind::Enable, ControlId::kInputPinList), 0);
    for (int frame = 1; frame <= 3; ++frame) {
        display.Clear();
        FiredUntilNextFrame();
        EXPECT_TRUE(ProcessedFor(0)) << frame;
        for (int s = 1; s < kSlotCount; ++s)
            EXPECT_FALSE(ProcessedFor(s)) << frame << " " << s;
        EXPECT_EQ(ListArchiveNames(dir.Path(), settings.CameraNumber, 'A').size(), static_cast<size_t>(frame));
    }
    EXPECT_TRUE(source.Routes().empty());
    EXPECT_EQ(LastText(ControlId::kFrameRateText), "Frame Rate [1.00 FPS] [1.00 Delta]");
}

// A reload ends the saves still due after a motion frame, for the static file and for
// the archive alike; the next motion frame starts them again.
enum class SavePlace { StaticFile, Archive };

class PendingSavesTest : public FrameTickerTest, public ::testing::WithParamInterface<SavePlace> {
protected:
    void SetUp() override
    {
        CameraSettings& a = settings.Cameras[0];
        a.SaveCount = 1000;
        a.TriggerLevel = 100;
        if (GetParam() == SavePlace::StaticFile) {
            a.EnableStaticSave = 1;
            a.EnableStaticMotion = 1;
        } else {
            a.EnableArchving = 1;
            a.EnableArchiveMotion = 1;
        }
        nextGrey = [this](int) { return grey; };
    }

    // Runs one frame of the given grey; whether it was saved.
    bool FrameSaved(uint8_t frameGrey)
    {
        grey = frameGrey;
        FiredUntilNextFrame();
        if (GetParam() == SavePlace::StaticFile)
            return std::filesystem::remove(settings.Cameras[0].StaticPathFile);
        const size_t files = ListArchiveNames(dir.Path(), settings.CameraNumber, 'A').size();
        return std::exchange(archiveFiles, files) != files;
    }

    uint8_t grey = 0;
    size_t archiveFiles = 0;
};

TEST_P(PendingSavesTest, ReloadEndsPendingSaves)
{
    Start();
    EXPECT_FALSE(FrameSaved(0));  // nothing pending after the start
    EXPECT_TRUE(FrameSaved(200)); // motion
    EXPECT_TRUE(FrameSaved(200)); // pending
    ticker->RequestReload();
    EXPECT_FALSE(FrameSaved(200));
    EXPECT_FALSE(FrameSaved(200));
    EXPECT_TRUE(FrameSaved(0)); // motion again
}

INSTANTIATE_TEST_SUITE_P(FrameTicker, PendingSavesTest, ::testing::Values(SavePlace::StaticFile, SavePlace::Archive),
                         [](const ::testing::TestParamInfo<SavePlace>& info) {
                             return info.param == SavePlace::StaticFile ? "StaticFile" : "Archive";
                         });

TEST_F(FrameTickerTest, StopEndsTheWorkerAtTheNextTimerWithNothingArmed)
{
    Start();
    FiredUntilNextFrame();
    ticker->RequestStop();
    const int grabs = source.Grabs();
    timer.Fire();
    EXPECT_FALSE(stepContinues);
    EXPECT_FALSE(timer.Armed());
    EXPECT_EQ(source.Grabs(), grabs);
}

} // namespace
