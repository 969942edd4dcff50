// A running device that stops delivering frames is treated as failed: after the stall
// limit its graph is torn down, the reason is shown, and it is started again as any
// failed device is, until it delivers.

#include "ostrevo/shell/device_setup.h"

#include "support/manual_restart_timer.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/watched_simulated_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

class DeviceStall : public ::testing::Test {
protected:
    DeviceStall()
    {
        capture_.SetStallLimit(std::chrono::milliseconds(300));
        setup_.Initialize();
    }
    ~DeviceStall() override { capture_.TearDown(); }

    ScopedEnv simulated_{"OSTREVO_SIMULATED_DEVICES", "1"};
    RecordingMessages messages_;
    RecordingDisplay display_;
    CDXVideo capture_{messages_};
    StationSettings settings_;
    InputPinChoice inputPin_;
    ManualRestartTimer restarts_;
    DeviceSetup setup_{capture_, settings_, display_, inputPin_, messages_, restarts_.Factory()};
};

} // namespace

TEST_F(DeviceStall, ADeviceThatNeverDeliversIsRestartedUntilItDoes)
{
    WatchedSimulatedDevices devices(capture_.Catalog());
    devices.HoldDeliveries(true);
    // A device that is slow to deliver its first frame counts as started.
    ASSERT_TRUE(setup_.InitializeDevice(devices.CameraIndex(), "320x240 24 bit", -1));
    EXPECT_TRUE(messages_.Shown().empty());

    ASSERT_TRUE(WaitUntil([&] { return setup_.Restarting(); }));
    EXPECT_FALSE(capture_.IsRunning());
    EXPECT_TRUE(setup_.VideoOn());
    EXPECT_EQ(setup_.StatusText(), "Video Failed: The device delivered no frame for 0.3 s; retrying in 1 s");
    const auto shown = messages_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The device delivered no frame for 0.3 s");
    EXPECT_EQ(shown[0].caption, "Video Failed");

    devices.HoldDeliveries(false);
    EXPECT_EQ(restarts_.Timer().Fire(), 1000);
    ASSERT_TRUE(WaitUntil([&] { return capture_.IsRunning() && capture_.GrabFrame().has_value(); }));
    EXPECT_EQ(setup_.StatusText(), "Decompressed Video Running at 320x240 24bit");
    // A device that delivers is left running.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture_.IsRunning());
    EXPECT_FALSE(setup_.Restarting());
}

TEST_F(DeviceStall, ADeviceThatStopsDeliveringWhileRunningFails)
{
    WatchedSimulatedDevices devices(capture_.Catalog());
    ASSERT_TRUE(setup_.InitializeDevice(devices.CardIndex(), "320x240 24 bit", -1));
    ASSERT_TRUE(WaitUntil([&] { return capture_.GrabFrame().has_value(); }));
    devices.HoldDeliveries(true);
    ASSERT_TRUE(WaitUntil([&] { return setup_.Restarting(); }));
    EXPECT_EQ(messages_.Shown().size(), 1u);
    devices.HoldDeliveries(false);
    EXPECT_EQ(restarts_.Timer().Fire(), 1000);
    EXPECT_TRUE(WaitUntil([&] { return capture_.IsRunning(); }));
}
