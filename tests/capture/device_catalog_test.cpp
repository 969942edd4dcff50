// The device catalog on the simulated devices (and on whatever real device the machine
// has): device names, format lists, and a machine without any device.

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/dx_video.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/memory_choice_list.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Asks a CDXVideo for its devices and their formats, and checks both the returned counts and what
// happens to the list passed in. The simulated devices come after the real ones, so the tests
// address them by offset from the number of real devices counted in SetUp. Some tests also start a
// graph, because the format listing can fall back to a running one; TearDown stops it before the
// members are destroyed.
class DeviceList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGstInitialized());
        realDevices_ = static_cast<int>(EnumerateMonitoredDevices().size());
    }
    void TearDown() override { video_.TearDown(); }

    int CameraIndex() const { return realDevices_; }
    int CardIndex() const { return realDevices_ + 1; }
    int MjpegCameraIndex() const { return realDevices_ + 2; }

    // Stands before video_ so that the variable is set before the CDXVideo is constructed and
    // restored only after it is destroyed.
    ScopedEnv simulated_{"OSTREVO_SIMULATED_DEVICES", "1"};
    int realDevices_ = 0;
    RecordingMessages messages_;
    CDXVideo video_{messages_};
};

} // namespace

TEST_F(DeviceList, ListsTheSimulatedDevicesAfterTheRealOnes)
{
    MemoryChoiceList list;
    list.AddText("left over");
    // The entry added beforehand must be gone: with no real device the result is 3 entries, not 4.
    EXPECT_EQ(video_.ListDevices(&list), realDevices_ + 3);
    ASSERT_EQ(list.Items().size(), static_cast<size_t>(realDevices_ + 3));
    EXPECT_EQ(list.Items()[static_cast<size_t>(CameraIndex())], "Simulated Camera");
    EXPECT_EQ(list.Items()[static_cast<size_t>(CardIndex())], "Simulated Capture Card");
    EXPECT_EQ(list.Items()[static_cast<size_t>(MjpegCameraIndex())], "Simulated MJPEG Camera");
    EXPECT_EQ(list.Selected(), 0);
    // A missing list is an error here, whereas ListFormats still returns its count without one.
    EXPECT_EQ(video_.ListDevices(nullptr), -1);

    const CDXVideo::FoundDevice card = video_.FindDevice(CardIndex());
    EXPECT_TRUE(card.enumerationAvailable);
    ASSERT_TRUE(card.device);
    EXPECT_EQ(card.device->FriendlyName(), "Simulated Capture Card");
    // An index past the end still reports a working enumeration, just without a device. A negative
    // index reports the enumeration itself as unavailable, even though devices exist.
    const CDXVideo::FoundDevice beyond = video_.FindDevice(MjpegCameraIndex() + 1);
    EXPECT_TRUE(beyond.enumerationAvailable);
    EXPECT_FALSE(beyond.device);
    EXPECT_FALSE(video_.FindDevice(-1).enumerationAvailable);
}

TEST_F(DeviceList, ListsEachDevicesFormatsAndPreselectsTheDefault)
{
    // This list sorts its entries as text, so "1280x720" comes before "320x240" and "32 bit"
    // before "8 bit". The preselection must find its entry wherever sorting puts it.
    MemoryChoiceList sorted(true);
    EXPECT_EQ(video_.ListFormats(CameraIndex(), &sorted), 7);
    EXPECT_EQ(sorted.Items(), (std::vector<std::string>{"1280x720 24 bit", "320x240 12 bit", "320x240 16 bit",
                                                        "320x240 24 bit", "320x240 32 bit", "320x240 8 bit",
                                                        "640x480 24 bit"}));
    EXPECT_EQ(sorted.SelectedText(), "320x240 24 bit");
    EXPECT_TRUE(sorted.Enabled());

    MemoryChoiceList appended;
    EXPECT_EQ(video_.ListFormats(CardIndex(), &appended), 2);
    EXPECT_EQ(appended.Items(), (std::vector<std::string>{"320x240 24 bit", "640x480 24 bit"}));
    EXPECT_EQ(appended.SelectedText(), "320x240 24 bit");
    EXPECT_EQ(video_.ListFormats(CardIndex(), nullptr), 2);
}

TEST_F(DeviceList, AnIndexBeyondTheLastDeviceListsNothingEvenWithAGraphRunning)
{
    ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
    MemoryChoiceList list;
    list.AddText("left over");
    // The running camera graph must not supply its formats here, since that fallback applies only
    // when no device is present at all.
    EXPECT_EQ(video_.ListFormats(MjpegCameraIndex() + 1, &list), -1);
    EXPECT_TRUE(list.Items().empty());
    EXPECT_FALSE(list.Enabled());
}

TEST_F(DeviceList, WithoutAnyDeviceListsNothingAndFallsBackToTheRunningGraph)
{
    if (realDevices_ > 0)
        GTEST_SKIP() << "this machine has a real capture device";
    // A graph started while the simulated devices were there keeps running after they go.
    ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
    // The same CDXVideo must notice the change, so the devices are looked up again on later calls.
    simulated_.Set("0");

    MemoryChoiceList devices;
    devices.AddText("kept");
    devices.Select(0);
    EXPECT_EQ(video_.ListDevices(&devices), -1);
    // With no devices the list keeps its old entries, unlike a successful listing, which replaces
    // them.
    EXPECT_EQ(devices.Items(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(video_.FindDevice(0).enumerationAvailable);

    MemoryChoiceList formats;
    // Index 7 matches no device; the two formats come from the capture card's graph that is still
    // running.
    EXPECT_EQ(video_.ListFormats(7, &formats), 2);
    EXPECT_EQ(formats.SelectedText(), "320x240 24 bit");

    video_.TearDown();
    formats.AddText("left over");
    // Once the graph is gone there is nothing to fall back to, so the list is emptied and
    // disabled.
    EXPECT_EQ(video_.ListFormats(0, &formats), -1);
    EXPECT_TRUE(formats.Items().empty());
    EXPECT_FALSE(formats.Enabled());
    EXPECT_TRUE(messages_.Shown().empty());
}
