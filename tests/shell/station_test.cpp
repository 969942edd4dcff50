// The station object in this process, on the simulated devices, with a store in a
// temporary folder and recorded display and messages.

#include "ostrevo/shell/station.h"

#include "ostrevo/settings/settings_persistence.h"
#include "support/archive_files.h"
#include "support/controlled_camera.h"
#include "support/in_process_station.h"
#include "support/raw_registry.h"
#include "support/recording_display.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

// A display whose frame-rate and forecast texts hang the worker that writes them while
// it is held, as a call into a stuck driver or a dead network folder would; both are
// written outside the settings lock.
class HangingDisplay : public RecordingDisplay {
public:
    // Only sets the flag, so a worker is caught at its next frame-rate or forecast text, not at
    // once.
    void Hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // The flag changes under the mutex, so a worker between testing it and going to sleep cannot
    // miss the wake-up. All waiters are notified because more than one worker may hang.
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // The number of workers stuck at this moment; it falls again as they leave after Release.
    int Hanging() const
    {
        std::lock_guard lock(mutex_);
        return hanging_;
    }
    void SetText(int id, const std::string& text) override
    {
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        const bool workerText = text.rfind("Frame Rate", 0) == 0 || text.rfind("Forecast", 0) == 0;
        // The main thread is never held, even with such a text, or the event loop that the test
        // and the station's exit depend on would stop too.
        if (workerText && QThread::currentThread() != QCoreApplication::instance()->thread()) {
            std::unique_lock lock(mutex_);
            ++hanging_;
            // The wait gives up the mutex while it sleeps, so Hold, Release and Hanging can still
            // be called. When nothing is held, the condition is true at once and the worker passes
            // straight through.
            released_.wait(lock, [&] { return !held_; });
            --hanging_;
        }
        // Runs after the lock's block has ended, so the text is recorded without holding this
        // class's mutex.
        RecordingDisplay::SetText(id, text);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int hanging_ = 0;
};

class StationTest : public InProcessStationTest<HangingDisplay> {
protected:
    // Runs before the base class and its members are destroyed, so a worker still held after a
    // failed assertion is let go while the display exists.
    ~StationTest() override { display.Release(); }

    // Finds the device by name, since its position depends on what else is listed. Returns -1 for
    // a name that is not there.
    int DeviceIndex(const std::string& name) const
    {
        const auto& entries = station->Device().Devices().Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }

    // Reads through a connection of its own, so it sees what was really saved and not what the
    // station has in memory. The default of -1 keeps a missing value apart from a stored 0 or 1.
    int32_t StoredProgramValue(const std::string& name)
    {
        CRegistryStore store(StorePath());
        store.SetRootKey(CRegistryStore::kLocalMachine);
        store.OpenKey(ProgramKeyPath(1), false);
        return store.ReadDWORD(name, -1);
    }

    // Whether the window was sized to a started video with this layout.
    bool VideoLayoutSent(int code) const
    {
        // Looks through the whole history, not just the last call. A layout sent without a video
        // has width 0 and does not count.
        for (const auto& call : display.Calls())
            if (call.kind == DisplayCall::Kind::Layout && call.id == code && call.a != 0)
                return true;
        return false;
    }
};

// Nothing is seeded here, so the station finds no settings of an earlier session and must not
// start a video by itself.
TEST_F(StationTest, FirstStartStaysIdleAndExitSavesVideoOff)
{
    Station& s = MakeStation();
    s.Start("ostrevo");
    EXPECT_FALSE(s.KeepHidden());
    EXPECT_EQ(s.Device().StatusText(), "Video UnInitialized");
    EXPECT_FALSE(s.Capture().IsRunning());
    EXPECT_FALSE(VideoLayoutSent(1));
    DisplayCall range{};
    ASSERT_TRUE(display.Last(DisplayCall::Kind::MeterRange, ControlId::kMotionMeter + 7, range));
    EXPECT_EQ(range.b, 128);
    EXPECT_EQ(s.TrayTip(), "Ostrevo 1");
    EXPECT_EQ(s.WindowTitle(), "Ostrevo 1   ");
    // The workers come up on their own threads after Start has returned, so their numbers are
    // polled.
    ASSERT_TRUE(WaitUntil([&] {
        return s.Registry().Count(WorkerGroup::Archive) == 1 && s.Registry().Count(WorkerGroup::Image) == 1;
    }));

    s.RequestExit();
    s.RequestExit(); // a second Exit while stopping does nothing more
    ASSERT_TRUE(WaitUntil([&] { return finishedCount > 0; }, 60000));
    // Lets a second finish that may still be queued arrive, so that the count of 1 below means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(StoredProgramValue("VideoOn"), 0);
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(StationTest, AFinalSaveThatNeverLandsIsReportedAndEndsWithStatus1)
{
    ScopedEnv shortBusyWait{"OSTREVO_STORE_BUSY_MS", "300"};
    Station& s = MakeStation();
    // The window outlasts one busy wait of 300 ms but keeps the test short; it has to be set
    // before the exit is requested.
    s.SetFinalSaveWindow(std::chrono::milliseconds(500));
    s.Start("ostrevo");
    ASSERT_TRUE(s.SettingsLoaded());
    ASSERT_TRUE(WaitUntil([&] { return s.Registry().Count(WorkerGroup::Image) == 1; }));

    RawRegistry holder(StorePath());
    // Takes the write lock before the exit begins and keeps it until the station has finished, so
    // no try of the final save can succeed.
    holder.Exec("BEGIN IMMEDIATE");
    s.RequestExit();
    ASSERT_TRUE(WaitUntil([&] { return finishedCount > 0; }, 60000));
    holder.Exec("COMMIT");
    EXPECT_EQ(exitCode, 1);
    const auto shown = messages.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The settings could not be saved to " + StorePath() + ".");
}

TEST_F(StationTest, AWorkerThatNeverStopsIsLeftBehindAfterTheSave)
{
    Station& s = MakeStation();
    // Shortens the wait for the workers, which here is certain to run out.
    s.SetWorkerWait(std::chrono::milliseconds(300));
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "320x240 24 bit", -1));
    ASSERT_TRUE(WaitUntil([&] { return s.Registry().Count(WorkerGroup::Image) == 1; }));
    display.Hold();
    // Both the frame-rate and the forecast writer must be stuck before the exit begins, or one of
    // them might still stop in time.
    ASSERT_TRUE(WaitUntil([&] { return display.Hanging() == 2; }, 30000));

    s.RequestExit();
    ASSERT_TRUE(WaitUntil([&] { return finishedCount > 0; }, 60000));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(s.WorkersAbandoned());
    // The settings are saved although two workers still hang, and with the video marked as on.
    EXPECT_EQ(StoredProgramValue("VideoOn"), 1);
    // The image worker may still be inside a call on the graph.
    EXPECT_TRUE(s.Capture().IsRunning());
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, "Exit");

    // The workers have to be let go before the station is destroyed, as they are still inside
    // calls made on its behalf.
    display.Release();
    station.reset();
}

TEST_F(StationTest, TheStoredLayoutReachesTheWindowAtStart)
{
    SeedStore([](StationSettings&, StationPersistentState& state) { state.CamView = 6; });
    Station& s = MakeStation();
    s.Start("ostrevo");
    EXPECT_EQ(s.CamView(), 6);
    DisplayCall layout{};
    ASSERT_TRUE(display.Last(DisplayCall::Kind::Layout, 6, layout));
    EXPECT_EQ(layout.a, 0); // the size stays until a video starts
}

TEST_F(StationTest, StartsHiddenWithOptionM)
{
    Station& s = MakeStation();
    // Elsewhere the option is written "-m"; a slash and a capital letter must work as well.
    s.Start("ostrevo /M");
    EXPECT_TRUE(s.KeepHidden());
}

TEST_F(StationTest, CameraWithoutCrossbarEndsMultiplexingAndSizesTheWindow)
{
    // Multiplexing switches between inputs. The simulated camera has none, so starting it must
    // turn the stored 1 into 0.
    SeedStore([](StationSettings& settings, StationPersistentState&) { settings.EnableMux = 1; });
    Station& s = MakeStation();
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "320x240 12 bit", -1));

    EXPECT_TRUE(s.Capture().IsRunning());
    // The grabbed video is 24-bit whatever the device delivers.
    EXPECT_EQ(s.Device().StatusText(), "Decompressed Video Running at 320x240 24bit");
    EXPECT_TRUE(s.Device().Inputs().Entries().empty());
    EXPECT_FALSE(s.Device().Inputs().Enabled());
    {
        // The inner block gives the settings lock back before the test asks the station for
        // anything more.
        const auto lock = s.Settings().Lock();
        ASSERT_TRUE(lock);
        EXPECT_EQ(s.Settings().EnableMux, 0);
        EXPECT_EQ(s.Settings().InputPin, 0);
        // The settings keep the format that was asked for, 12 bit, although the status above names
        // the 24 bits of the grabbed video.
        EXPECT_EQ(s.Settings().VideoFormat, "320x240 12 bit");
    }
    DisplayCall layout{};
    ASSERT_TRUE(display.Last(DisplayCall::Kind::Layout, 1, layout));
    EXPECT_EQ(layout.a, 320);
    EXPECT_EQ(layout.b, 240);
    EXPECT_EQ(s.CamView(), 1);
}

TEST_F(StationTest, CaptureCardWhileMultiplexingKeepsTheLayout)
{
    // Two cameras have a multiplexer input and the layout is 4, so there is something to switch
    // between and a layout that a starting video could wrongly replace.
    SeedStore([](StationSettings& settings, StationPersistentState& state) {
        settings.EnableMux = 1;
        settings.Cameras[0].MuxerInputs = 1;
        settings.Cameras[1].MuxerInputs = 1;
        state.CamView = 4;
    });
    Station& s = MakeStation();
    s.Start("ostrevo");
    EXPECT_EQ(s.CamView(), 4);
    // Asks for input 2, which is not taken while multiplexing: the input list is disabled and
    // InputPin stays 0. The next test makes the same call without multiplexing and gets 2.
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Capture Card"), "320x240 24 bit", 2));
    EXPECT_EQ(s.Device().Inputs().Entries().size(), 4u);
    EXPECT_FALSE(s.Device().Inputs().Enabled());
    EXPECT_FALSE(VideoLayoutSent(1));
    const auto lock = s.Settings().Lock();
    ASSERT_TRUE(lock);
    EXPECT_EQ(s.Settings().EnableMux, 1);
    EXPECT_EQ(s.Settings().InputPin, 0);
}

TEST_F(StationTest, CaptureCardRoutesTheRequestedInput)
{
    Station& s = MakeStation();
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Capture Card"), "320x240 24 bit", 2));
    EXPECT_TRUE(s.Device().Inputs().Enabled());
    EXPECT_EQ(s.Device().Inputs().Selected(), 2);
    const auto lock = s.Settings().Lock();
    ASSERT_TRUE(lock);
    EXPECT_EQ(s.Settings().InputPin, 2);
}

TEST_F(StationTest, StoredDeviceBeyondTheLastFailsWithItsMessageAndKeepsTheSettings)
{
    SeedStore([](StationSettings& settings, StationPersistentState& state) {
        // An index far past the end of the device list, with VideoOn set so that Start itself
        // tries to open it.
        settings.Device = 42;
        settings.VideoFormat = "640x480 24 bit";
        state.VideoOn = 1;
    });
    Station& s = MakeStation();
    s.Start("ostrevo");
    EXPECT_FALSE(s.Capture().IsRunning());
    EXPECT_EQ(s.Device().StatusText(), "Video UnInitialized");
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Failed to Add the Device Filter to the GraphBuilder");
    EXPECT_EQ(messages.Shown()[0].caption, "Init Failed");
    const auto lock = s.Settings().Lock();
    ASSERT_TRUE(lock);
    // A failed start must not replace the stored device and format with others.
    EXPECT_EQ(s.Settings().Device, 42);
    EXPECT_EQ(s.Settings().VideoFormat, "640x480 24 bit");
}

TEST_F(StationTest, ExitWhileRunningStartsTheDeviceAgainNextTime)
{
    {
        // The block keeps this reference from being used once the second station has been made.
        Station& s = MakeStation();
        s.Start("ostrevo");
        ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "320x240 24 bit", -1));
        StopStation();
    }
    EXPECT_EQ(StoredProgramValue("VideoOn"), 1);
    // The count still holds the first station's exit; without the reset, a later wait for a finish
    // would succeed at once.
    finishedCount = 0;
    Station& again = MakeStation();
    again.Start("ostrevo");
    // InitializeDevice is not called this time; the stored VideoOn alone makes Start open the
    // device.
    EXPECT_TRUE(again.Capture().IsRunning());
    EXPECT_EQ(again.Device().StatusText(), "Decompressed Video Running at 320x240 24bit");
}

TEST_F(StationTest, UnInitializeStopsTheVideo)
{
    Station& s = MakeStation();
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "320x240 24 bit", -1));
    s.Device().UnInitialize();
    EXPECT_FALSE(s.Capture().IsRunning());
    EXPECT_EQ(s.Device().StatusText(), "Video UnInitialized");
}

TEST_F(StationTest, ADeviceThatFailsAsItStartsLeavesTheStationIdle)
{
    Station& s = MakeStation();
    // Added to the catalog before Start, so that the station meets it as one of its devices.
    ControlledCamera camera(s.Capture().Catalog());
    s.Start("ostrevo");
    camera.FailNextStarts(1);
    EXPECT_FALSE(s.Device().InitializeDevice(camera.DeviceIndex(), "320x240 24 bit", -1));
    EXPECT_FALSE(s.Capture().IsRunning());
    EXPECT_FALSE(s.Device().VideoOn());
    EXPECT_EQ(s.Device().StatusText(), "Video UnInitialized");
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, std::string("Failed to Start Video\n") + ControlledCamera::kStartError);
    EXPECT_EQ(messages.Shown()[0].caption, "Init Failed");
    // A restart that had been queued would get its chance here. A device that fails on the user's
    // own start is not tried again, unlike one that fails while running.
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.Device().Restarting());
    EXPECT_FALSE(VideoLayoutSent(1));
    ASSERT_TRUE(s.SaveSettings());
    // The failed start leaves VideoOn off, so the next session does not try this device by itself.
    EXPECT_EQ(StoredProgramValue("VideoOn"), 0);
}

TEST_F(StationTest, ADeviceThatFailsWhileRunningIsStartedAgainAndArchivingResumes)
{
    SeedStore([](StationSettings& settings, StationPersistentState&) {
        settings.SaveEvery = 200;
        settings.Cameras[0].EnableArchving = 1;
    });
    const std::string archive = DefaultArchivePath(1, 0);
    std::filesystem::create_directories(archive);
    Station& s = MakeStation();
    ControlledCamera camera(s.Capture().Catalog());
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(camera.DeviceIndex(), "320x240 24 bit", -1));
    ASSERT_TRUE(WaitUntil([&] { return !ArchiveNamesIn(archive, 1, 0).empty(); }));
    const std::string running = "Decompressed Video Running at 320x240 24bit";
    ASSERT_EQ(s.Device().StatusText(), running);

    // Unplugged, then refusing its first start again, then back.
    camera.FailNextStarts(1);
    // The refusal was armed first, so the first restart is certain to meet it.
    camera.Unplug();
    const std::string unplugged = std::string("Video Failed: ") + ControlledCamera::kUnplugError + "; retrying in 1 s";
    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == unplugged; }));
    EXPECT_FALSE(s.Capture().IsRunning());
    // VideoOn says that video is wanted, not that it runs: it stays true between the failure and
    // the restart. Saved now, it is 1, so an exit in this gap would still start the device next
    // time.
    EXPECT_TRUE(s.Device().VideoOn());
    ASSERT_TRUE(s.SaveSettings());
    EXPECT_EQ(StoredProgramValue("VideoOn"), 1);

    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == running; }));
    // The recorded texts are used because the second status might pass between two polls. The
    // slice is safe since the first running status and the three awaited here were all recorded.
    const std::vector<std::string> statuses = display.TextsOf(ControlId::kDeviceStatusText);
    const std::vector<std::string> lastThree(statuses.end() - 3, statuses.end());
    // The wait grows from 1 s after the failure to 2 s after the refused restart.
    EXPECT_EQ(lastThree, (std::vector<std::string>{
                             unplugged,
                             std::string("Video Failed: ") + ControlledCamera::kStartError + "; retrying in 2 s",
                             running,
                         }));
    EXPECT_TRUE(s.Capture().IsRunning());
    EXPECT_FALSE(s.Device().Restarting());
    // Counted after the restart, so only files archived by the restarted video can raise the
    // number.
    const size_t archivedBefore = ArchiveNamesIn(archive, 1, 0).size();
    EXPECT_TRUE(WaitUntil([&] { return ArchiveNamesIn(archive, 1, 0).size() > archivedBefore; }));
    // The failure was shown once; the failed restarts added nothing.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, ControlledCamera::kUnplugError);
    EXPECT_EQ(messages.Shown()[0].caption, "Video Failed");
}

TEST_F(StationTest, TheUsersStartOrStopEndsTheRestartsOfAFailedDevice)
{
    Station& s = MakeStation();
    ControlledCamera camera(s.Capture().Catalog());
    s.Start("ostrevo");
    // The first pass ends the restarts by stopping the video, the second by starting another
    // device.
    for (const bool stopByUser : {true, false}) {
        ASSERT_TRUE(s.Device().InitializeDevice(camera.DeviceIndex(), "320x240 24 bit", -1));
        // So many refusals that no restart can succeed before the user steps in.
        camera.FailNextStarts(1000);
        camera.Unplug();
        ASSERT_TRUE(WaitUntil([&] { return s.Device().Restarting(); })) << stopByUser;
        if (stopByUser) {
            s.Device().UnInitialize();
            EXPECT_FALSE(s.Device().VideoOn());
            EXPECT_EQ(s.Device().StatusText(), "Video UnInitialized");
        } else {
            ASSERT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "320x240 24 bit", -1));
            EXPECT_TRUE(s.Device().VideoOn());
        }
        EXPECT_FALSE(s.Device().Restarting()) << stopByUser;
        ASSERT_TRUE(s.SaveSettings());
        // A stop is saved as 0, while the start of the other device is saved as 1.
        EXPECT_EQ(StoredProgramValue("VideoOn"), stopByUser ? 0 : 1);
        // Clears the refusals that are left, or the start at the top of the next pass would fail.
        camera.FailNextStarts(0);
    }
    // Each failure of a running device was shown; the user's start and stop show nothing.
    const auto shown = messages.Shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const ShownMessage& message : shown)
        EXPECT_EQ(message.text, ControlledCamera::kUnplugError);
}

} // namespace

namespace {

// A message box that waits for OK as long as nobody clicks: its own event loop runs
// until the condition holds or a limit passes, as a box's does.
class UnansweredBoxes final : public UserMessages {
public:
    explicit UnansweredBoxes(std::function<bool()> until) : until_(std::move(until)) {}
    // Records the text first and then blocks for up to 15 seconds while events go on running, so
    // the station can work behind the box.
    void Show(const std::string& text, const std::string&, MessageIcon) override
    {
        shown_.push_back(text);
        endedByCondition_ = WaitUntil(until_, 15000);
    }
    const std::vector<std::string>& Shown() const { return shown_; }
    // Tells how the latest box ended: true if the condition came to hold, false if the limit
    // passed.
    bool EndedByCondition() const { return endedByCondition_; }

private:
    std::function<bool()> until_;
    std::vector<std::string> shown_;
    bool endedByCondition_ = false;
};

} // namespace

TEST_F(StationTest, AStoreLockedAtStartIsReadAsSoonAsItIsFreeWhileItsBoxWaitsForOK)
{
    ScopedEnv shortBusyWait{"OSTREVO_STORE_BUSY_MS", "300"};
    // Has to be written before the lock is taken. The video can then come on only if this value is
    // read.
    SeedStore([](StationSettings&, StationPersistentState& state) { state.VideoOn = 1; });
    RawRegistry holder(StorePath());
    holder.Exec("PRAGMA journal_mode=DELETE"); // a store another tool left without WAL
    holder.Exec("BEGIN EXCLUSIVE");
    bool released = false;
    // Runs only while a box is open, by which time MakeStation has set the member it looks at.
    UnansweredBoxes boxes([&] {
        // exchange returns the old value: false on the first poll, which commits, and true on
        // later ones. The lock thus goes only after the box has opened, and COMMIT is not sent
        // again without a transaction.
        if (!std::exchange(released, true))
            holder.Exec("COMMIT");
        return station->SettingsLoaded() && station->Device().VideoOn();
    });
    MakeStation(boxes).Start("ostrevo -m");
    // One box for the whole wait; neither the end of the lock nor the start of the video adds
    // another.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_NE(boxes.Shown()[0].find("is locked by another program"), std::string::npos);
    // The station started hidden at boot, with nobody there to press OK: it read the
    // store and started its video while the box still waited.
    EXPECT_TRUE(boxes.EndedByCondition());
}
