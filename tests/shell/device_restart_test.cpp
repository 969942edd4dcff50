// Restarting a device that failed: 1 s after the first failure, then at doubling delays
// up to 30 s until frames flow again, for a network camera that cannot be reached as for
// any device. The restart timer is the test's, so no delay is waited for.

#include "ostrevo/shell/device_restarter.h"
#include "ostrevo/shell/device_setup.h"
#include "ostrevo/shell/network_camera_commands.h"

#include "ostrevo/capture/monitored_devices.h"
#include "support/local_rtsp_server.h"
#include "support/manual_restart_timer.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(DeviceRestarter, DoublesUpTo30SecondsUntilFramesFlowAndWaitsForADeviceThatLeft)
{
    ManualWorkerTimer timer;
    DeviceRestarter restarter(timer);
    std::vector<int> delays;
    for (int failure = 0; failure < 7; ++failure) {
        restarter.Schedule();
        EXPECT_TRUE(restarter.Pending());
        delays.push_back(timer.ArmedDelayMs());
        timer.Fire();
        restarter.TimerRanOut();
    }
    EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_FALSE(restarter.Pending());

    // A device that leaves or a station that closes cancels the start, not the delay.
    EXPECT_EQ(restarter.Schedule(), std::chrono::seconds(30));
    restarter.Cancel();
    EXPECT_FALSE(restarter.Pending());
    EXPECT_FALSE(timer.Armed());
    EXPECT_EQ(restarter.Schedule(), std::chrono::seconds(30));
    // Frames that flow, or a start the person asks for, bring it back to 1 s.
    restarter.FramesFlow();
    EXPECT_EQ(restarter.Schedule(), std::chrono::seconds(1));
    EXPECT_EQ(restarter.Schedule(), std::chrono::seconds(2));
    restarter.Reset();
    EXPECT_FALSE(timer.Armed());
    EXPECT_EQ(restarter.Schedule(), std::chrono::seconds(1));

    // A device that left is waited for, with nothing due, until it is back.
    restarter.DeviceLeft();
    EXPECT_TRUE(restarter.WaitsForDevice());
    EXPECT_FALSE(restarter.Pending());
    EXPECT_FALSE(timer.Armed());
    restarter.DeviceBack();
    EXPECT_FALSE(restarter.WaitsForDevice());
    EXPECT_EQ(restarter.Schedule(), std::chrono::seconds(2));
}

// The store of the test's own, before anything reads the network cameras.
struct TestStore {
    ScopedEnv simulated{"OSTREVO_SIMULATED_DEVICES", "1"};
    TempDir dir;
};

class DeviceRestart : public ::testing::Test {
protected:
    DeviceRestart() { setup_.Initialize(); }
    ~DeviceRestart() override
    {
        setup_.StopRestarting();
        capture_.TearDown();
    }

    // The delays the setup armed until it armed one, waiting for the news of a failure.
    std::vector<int> NextDelays()
    {
        std::vector<int> delays;
        WaitUntil([&] {
            for (const int delay : restarts_.Timer().TakeDelays())
                delays.push_back(delay);
            return !delays.empty();
        });
        return delays;
    }

    TestStore store_;
    int firstNetworkCamera_ = static_cast<int>(EnumerateMonitoredDevices().size());
    RecordingMessages messages_;
    RecordingDisplay display_;
    CDXVideo capture_{messages_, store_.dir.File("registry.sqlite")};
    StationSettings settings_;
    InputPinChoice inputPin_;
    ManualRestartTimer restarts_;
    DeviceSetup setup_{capture_, settings_, display_, inputPin_, messages_, restarts_.Factory()};
    NetworkCameraCommands commands_{setup_};
};

} // namespace

TEST_F(DeviceRestart, ACameraThatCannotBeReachedIsTriedAtDoublingDelaysAndAt1sOnceItDelivered)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}});
    server.Stop();
    ASSERT_EQ(commands_.Add({"Gate", server.Url()}), std::nullopt);
    ASSERT_TRUE(setup_.InitializeDevice(firstNetworkCamera_, "320x240 24 bit", -1));

    // Each start succeeds at once and its stream is refused after: every refusal is one
    // more failure.
    std::vector<int> delays;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const std::vector<int> next = NextDelays();
        delays.insert(delays.end(), next.begin(), next.end());
        ASSERT_TRUE(setup_.Restarting());
        restarts_.Timer().Fire();
    }
    EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

    // The camera answers: once its frames flow, its next drop is tried again after 1 s.
    server.Start();
    ASSERT_TRUE(WaitUntil([&] {
        if (setup_.Restarting())
            restarts_.Timer().Fire();
        return capture_.GrabFrame().has_value() && setup_.StatusText().rfind("Decompressed Video Running", 0) == 0;
    })) << setup_.StatusText();
    restarts_.Timer().TakeDelays();
    server.Stop();
    EXPECT_EQ(NextDelays(), std::vector<int>{1000});
}
