// The catalog on a desktop's device providers, announced in this process: each camera
// listed once, by the driver's entry, even where a media server lists it too (ranked
// higher, and hiding the driver's provider); cameras only the media server has kept
// after the driver's; then the simulated devices. Formats and identities as announced.

#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/dx_video.h"
#include "support/fake_device_provider.h"
#include "support/memory_choice_list.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Provider = FakeDeviceProviders::Provider;

// The media server's entry for this camera reuses the path and bus information but has another
// name, so the name in a list tells which provider's entry was kept.
const FakeCamera kWebcamA{.name = "Webcam A",
                          .capsText = kWebcamCaps,
                          .path = "/dev/video0",
                          .busInfo = "usb-0000:00:14.0-1",
                          .serial = "Maker_Webcam_A1"};
const FakeCamera kWebcamB{
    .name = "Webcam B", .capsText = kWebcamCaps, .path = "/dev/video2", .busInfo = "usb-0000:00:14.0-2"};
// A USB camera the camera stack also has, under its own id for the same port and ids.
const FakeCamera kUsbCamera{.name = "USB Camera",
                            .capsText = kWebcamCaps,
                            .path = "/dev/video4",
                            .busInfo = "usb-0000:00:14.0-3",
                            .busPath = "pci-0000:00:14.0-usb-0:3:1.0",
                            .vendorId = "0c45",
                            .productId = "6366"};

// Announces five cameras through the media server and three through the driver. Three of the media
// server's are the driver's cameras again, so five distinct ones remain, followed by the simulated
// devices. The tests below rely on the resulting positions: 0 to 2 from the driver, 3 and 4 from
// the media server only, 5 and up simulated.
class CameraEntries : public ::testing::Test {
protected:
    CameraEntries()
    {
        providers_.Add(Provider::MediaServer, {.name = "PipeWire Webcam A",
                                               .capsText = kWebcamCaps,
                                               .path = kWebcamA.path,
                                               .busInfo = kWebcamA.busInfo});
        providers_.Add(Provider::MediaServer, {.name = "PipeWire Webcam B",
                                               .capsText = kWebcamCaps,
                                               .path = kWebcamB.path,
                                               .busInfo = kWebcamB.busInfo});
        // This entry has neither path nor bus information. What it shares with kUsbCamera is
        // inside its id: the port and interface 3:1.0, also at the end of busPath, and the ids
        // 0c45:6366.
        providers_.Add(Provider::MediaServer, {.name = "Stack USB Camera",
                                               .capsText = kWebcamCaps,
                                               .cameraStackId = "\\_SB_.PCI0.XHC_.RHUB.HS03-3:1.0-0c45:6366"});
        providers_.Add(Provider::MediaServer, {.name = "Stack Sensor",
                                               .capsText = kWebcamCaps,
                                               .cameraStackId = "/base/soc/i2c0mux/i2c@1/imx219@10"});
        // It has a path and bus information like a driver's entry, but no driver camera has the
        // same ones, so it stays in the list.
        providers_.Add(Provider::MediaServer, {.name = "Loopback",
                                               .capsText = kWebcamCaps,
                                               .path = "/dev/video9",
                                               .busInfo = "platform:v4l2loopback-000"});
        providers_.Add(Provider::Driver, kWebcamA);
        providers_.Add(Provider::Driver, kWebcamB);
        providers_.Add(Provider::Driver, kUsbCamera);
    }

    // Members are built in this order and destroyed in reverse: the variable is set and the
    // providers exist before video_ is built, and video_ goes first, while the messages it refers
    // to are still there.
    ScopedEnv simulated_{"OSTREVO_SIMULATED_DEVICES", "1"};
    FakeDeviceProviders providers_;
    RecordingMessages messages_;
    CDXVideo video_{messages_};
};

} // namespace

TEST_F(CameraEntries, EachCameraOnceByTheDriversEntryThenTheOthersThenTheSimulatedOnes)
{
    MemoryChoiceList list;
    // A lower bound, since only the first two simulated devices matter here. It must be an ASSERT,
    // because the lines below index up to 6.
    ASSERT_GE(video_.ListDevices(&list), 7);
    const std::vector<std::string> machine(list.Items().begin(), list.Items().begin() + 5);
    EXPECT_EQ(machine, (std::vector<std::string>{"Webcam A", "Webcam B", "USB Camera", "Stack Sensor", "Loopback"}));
    EXPECT_EQ(list.Items()[5], "Simulated Camera");
    EXPECT_EQ(list.Items()[6], "Simulated Capture Card");
}

// The two-byte character occupies offsets 1023 and 1024. A cut after 1024 bytes would keep only
// its first half, so the whole character is dropped and 1023 bytes remain.
TEST_F(CameraEntries, ANameLongerThanAnyRealOneIsCutBetweenTwoCharacters)
{
    // 1023 bytes, then a two-byte character across the limit.
    const std::string name = std::string(1023, 'n') + "\u00e9" + std::string(3000, 'n');
    // With no path, bus information or stack id, this camera matches none of the driver's entries.
    // It is added last and lands at position 5, which moves the simulated camera to 6.
    providers_.Add(Provider::MediaServer, {.name = name, .capsText = kWebcamCaps, .path = "", .busInfo = ""});
    MemoryChoiceList list;
    ASSERT_GE(video_.ListDevices(&list), 8);
    EXPECT_EQ(list.Items()[5], std::string(1023, 'n'));
    EXPECT_EQ(list.Items()[6], "Simulated Camera");
}

TEST_F(CameraEntries, EachEntryCarriesTheIdentityItsProviderReports)
{
    struct Case {
        int position;
        DeviceIdentity identity;
    };
    // The third field holds the driver's serial where there is one, and otherwise the stack id or
    // a name marked as simulated. Position 2 leaves it empty although the media server knows a
    // stack id for that camera: the identity comes from the driver's entry alone.
    const Case cases[] = {
        {0, {"/dev/video0", "usb-0000:00:14.0-1", "Maker_Webcam_A1"}},
        {1, {"/dev/video2", "usb-0000:00:14.0-2", ""}},
        {2, {"/dev/video4", "usb-0000:00:14.0-3", ""}},
        {3, {"", "", "/base/soc/i2c0mux/i2c@1/imx219@10"}},
        {4, {"/dev/video9", "platform:v4l2loopback-000", ""}},
        {5, {"", "", "simulated:Simulated Camera"}}, // found by its name
    };
    // Goes round in both directions: from position to device to identity, and from the identity
    // back to the same position. Two cameras sharing an identity would fail the way back.
    for (const Case& c : cases) {
        const CDXVideo::FoundDevice found = video_.FindDevice(c.position);
        ASSERT_TRUE(found.device) << c.position;
        EXPECT_EQ(found.device->Identity(), c.identity) << c.position;
        EXPECT_EQ(video_.FindDeviceByIdentity(c.identity), c.identity.Empty() ? -1 : c.position) << c.position;
    }
}

TEST_F(CameraEntries, FormatsOfStepwiseSizesAndRateListsAreListedByDepth)
{
    MemoryChoiceList formats(true);
    // JPEG at its two sizes, 24 bit; YUYV at the common sizes inside its steps, 16 bit.
    EXPECT_EQ(video_.ListFormats(1, &formats), 8);
    // Two JPEG sizes and six YUYV sizes make the eight. The order is that of the text, not of the
    // numbers, so 1280x720 comes before 160x120.
    EXPECT_EQ(formats.Items(), (std::vector<std::string>{"1280x720 24 bit", "160x120 16 bit", "176x144 16 bit",
                                                         "320x240 16 bit", "352x288 16 bit", "640x360 16 bit",
                                                         "640x480 16 bit", "640x480 24 bit"}));
    EXPECT_EQ(formats.SelectedText(), "320x240 16 bit");
}

TEST_F(CameraEntries, ACameraStartsFromItsDriversEntryInAnAnnouncedFormat)
{
    ASSERT_EQ(video_.Initialize(1, nullptr, "320x240 16 bit"), 0);
    std::optional<FrameBuffer> frame;
    // GrabFrame yields nothing until the first sample has arrived, so the condition stores each
    // attempt, and the frame that ends the wait is the one checked below.
    ASSERT_TRUE(WaitUntil([&] { return (frame = video_.GrabFrame()).has_value(); }));
    EXPECT_EQ(frame->header().biWidth, 320);
    EXPECT_EQ(frame->header().biHeight, 240);
    video_.TearDown();
    EXPECT_TRUE(messages_.Shown().empty());
}
