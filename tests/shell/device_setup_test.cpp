// The device-setup part on the simulated devices: the formats listed for the chosen
// device, the input chosen on the capture card (routed, and stored as InputPin), and
// "&Initialize" with the chosen device and format, with the status texts they show.

#include "ostrevo/shell/device_setup.h"

#include "ostrevo/base/frame_buffer.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Each test drives one DeviceSetup through its public calls and reads the outcome back from places
// such as its lists and status text, the recorded display calls and messages, and the stored
// settings. The fixture builds the capture and the setup on simulated devices and lists them
// before the test body runs. A test then turns a device name into a list position and selects or
// starts by it; where routing matters, it grabs frames and compares a pixel's colour. The settings
// are shared with the code under test, so they are read and written under their lock.
constexpr const char* kIdle = "Video UnInitialized";
// The formats stand in text order, not by size or depth: "320x240 8 bit" follows "320x240 32 bit"
// because '8' sorts after '3'.
const std::vector<std::string> kCameraFormats{"1280x720 24 bit", "320x240 12 bit", "320x240 16 bit", "320x240 24 bit",
                                              "320x240 32 bit",  "320x240 8 bit",  "640x480 24 bit"};
const std::vector<std::string> kCardFormats{"320x240 24 bit", "640x480 24 bit"};
// The number in an entry is part of its text, not its position: 1 is skipped, so position 1 is "2:
// Video Composite". The tests select and store positions.
const std::vector<std::string> kCardInputs{"0: Video Tuner", "2: Video Composite", "3: S-Video", "4: Video Composite"};

class DeviceSetupTest : public ::testing::Test {
protected:
    DeviceSetupTest()
    {
        // Set before Initialize, so that a layout asked for there would be recorded too; the test
        // of a start expects a single entry in all.
        setup_.SetLayoutRequest([this](int code, int width, int height) { layouts_.emplace_back(code, width, height); });
        setup_.Initialize();
    }
    // Runs before the members are destroyed, so the capture is torn down while setup_, display_
    // and messages_ still exist.
    ~DeviceSetupTest() override { capture_.TearDown(); }

    // Gives -1 for a name that is not listed. A position belongs to the current listing, so look
    // it up again after the devices are listed anew.
    int Position(const std::string& deviceName) const
    {
        const auto& entries = setup_.Devices().Entries();
        const auto it = std::find(entries.begin(), entries.end(), deviceName);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }

    int StoredInputPin() const
    {
        auto lock = settings_.Lock();
        return settings_.InputPin;
    }

    // Waits until the grabbed picture's bottom-left pixel is near a colour (0xRRGGBB).
    bool WaitForColour(uint32_t rgb)
    {
        // Polls because frames arrive on their own time: there may be none yet, or one still from
        // the input shown before.
        return WaitUntil([&] {
            const std::optional<FrameBuffer> frame = capture_.GrabFrame();
            if (!frame)
                return false;
            const uint32_t pixel = ReadPixel(frame->descriptor, 2, 2, frame->pixels.data());
            // Compares blue, green and red one by one, each within 40. Against 0x00FF00 a pixel of
            // 0x10E020 passes, its channels being off by 32, -31 and 16.
            for (int shift : {0, 8, 16}) {
                const int difference = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF);
                if (difference > 40 || difference < -40)
                    return false;
            }
            return true;
        });
    }

    // Members are built in the order declared: the variable has to be set before capture_ is
    // constructed, and setup_ has to follow the members it is given.
    ScopedEnv simulated_{"OSTREVO_SIMULATED_DEVICES", "1"};
    RecordingMessages messages_;
    RecordingDisplay display_;
    CDXVideo capture_{messages_};
    StationSettings settings_;
    InputPinChoice inputPin_;
    DeviceSetup setup_{capture_, settings_, display_, inputPin_, messages_};
    std::vector<std::tuple<int, int, int>> layouts_;
};

TEST_F(DeviceSetupTest, SelectingADeviceListsItsFormatsWithThePreferredOneSelected)
{
    // Needed before the next check: a missing camera (-1) and a card at position 0 would satisfy
    // it.
    ASSERT_GE(Position("Simulated Camera"), 0);
    ASSERT_EQ(Position("Simulated Capture Card"), Position("Simulated Camera") + 1);

    struct Case {
        const char* device;
        const std::vector<std::string>* formats;
    };
    // The camera comes last because the check after the loop expects its formats to be still
    // listed.
    for (const Case& c : {Case{"Simulated Capture Card", &kCardFormats}, Case{"Simulated Camera", &kCameraFormats}}) {
        setup_.SelectDevice(Position(c.device));
        EXPECT_EQ(setup_.Devices().Selected(), Position(c.device));
        EXPECT_EQ(setup_.Formats().Entries(), *c.formats) << c.device;
        // The preferred format is first in the card's list but fourth in the camera's, so merely
        // selecting the first entry would fail here.
        EXPECT_EQ(setup_.Formats().SelectedText(), "320x240 24 bit") << c.device;
    }

    // A position past the last device selects none and leaves the formats listed.
    setup_.SelectDevice(static_cast<int>(setup_.Devices().Entries().size()));
    EXPECT_EQ(setup_.Devices().Selected(), -1);
    EXPECT_EQ(setup_.Formats().Entries(), kCameraFormats);

    // Choosing is not starting.
    EXPECT_FALSE(capture_.IsRunning());
    EXPECT_EQ(setup_.StatusText(), kIdle);
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(DeviceSetupTest, InitializeStartsTheSelectedDeviceInTheSelectedFormat)
{
    const int card = Position("Simulated Capture Card");
    setup_.SelectDevice(card);
    setup_.InitializeSelected();

    EXPECT_TRUE(capture_.IsRunning());
    EXPECT_TRUE(setup_.VideoOn());
    EXPECT_EQ(setup_.StatusText(), "Decompressed Video Running at 320x240 24bit");
    // Compares the whole sequence of texts since the fixture was built, so one status update too
    // many or too few fails as well.
    EXPECT_EQ(display_.TextsOf(ControlId::kDeviceStatusText),
              (std::vector<std::string>{kIdle, kIdle, "Decompressed Video Running at 320x240 24bit"}));
    EXPECT_EQ(setup_.Inputs().Entries(), kCardInputs);
    EXPECT_TRUE(setup_.Inputs().Enabled());
    DisplayCall enabled{};
    // Last fills in the call it finds; the assertion ends the test before an unfilled one is read.
    ASSERT_TRUE(display_.Last(DisplayCall::Kind::Enable, ControlId::kInputPinList, enabled));
    EXPECT_EQ(enabled.a, 1);
    EXPECT_EQ(layouts_, (std::vector<std::tuple<int, int, int>>{{1, 320, 240}}));
    {
        auto lock = settings_.Lock();
        EXPECT_EQ(settings_.Device, card);
        EXPECT_EQ(settings_.VideoFormat, "320x240 24 bit");
        EXPECT_EQ(settings_.InputPin, 0);
    }
    EXPECT_TRUE(messages_.Shown().empty());

    setup_.UnInitialize();
    EXPECT_FALSE(capture_.IsRunning());
    EXPECT_EQ(setup_.StatusText(), kIdle);
}

// The device list is made when it is listed; starting, stopping and looking the device
// up read it as it was made.
TEST_F(DeviceSetupTest, StartingAndStoppingADeviceReadTheListAsItWasMade)
{
    std::atomic<int> listings = 0;
    // Stands in the catalog as a probe: it counts how often it is asked for a device and offers
    // none. The counter is declared first so that it outlives the entry that refers to it.
    const DeviceCatalog::AddedDevice counter = capture_.Catalog().Add([&listings]() -> std::unique_ptr<CaptureDevice> {
        ++listings;
        return nullptr;
    });
    setup_.ListDevicesAgain();
    ASSERT_EQ(listings, 1);

    // Looked up after the new listing, as that is the list the position must fit.
    const int camera = Position("Simulated Camera");
    setup_.SelectDevice(camera);
    ASSERT_TRUE(setup_.InitializeDevice(camera, "320x240 24 bit", -1));
    EXPECT_EQ(setup_.StatusText(), "Decompressed Video Running at 320x240 24bit");
    setup_.UnInitialize();
    ASSERT_TRUE(setup_.InitializeDevice(camera, "640x480 24 bit", -1));
    EXPECT_EQ(listings, 1);

    // Shows that the probe is still being asked, so the unchanged count above means that nothing
    // was listed in between.
    setup_.ListDevicesAgain();
    EXPECT_EQ(listings, 2);
}

TEST_F(DeviceSetupTest, InitializeWithoutASelectedDeviceDoesNothing)
{
    {
        // Stores a device and a format first, so that a start falling back on the settings, or
        // overwriting them, would be noticed.
        auto lock = settings_.Lock();
        settings_.Device = 1;
        settings_.VideoFormat = "640x480 24 bit";
    }
    setup_.SelectDevice(static_cast<int>(setup_.Devices().Entries().size()));
    // Drops what the fixture and the selection sent to the display, leaving the check for no calls
    // to cover InitializeSelected alone.
    display_.Clear();
    setup_.InitializeSelected();

    EXPECT_FALSE(capture_.IsRunning());
    EXPECT_FALSE(setup_.VideoOn());
    EXPECT_EQ(setup_.StatusText(), kIdle);
    EXPECT_TRUE(display_.Calls().empty());
    EXPECT_TRUE(messages_.Shown().empty());
    EXPECT_TRUE(layouts_.empty());
    auto lock = settings_.Lock();
    EXPECT_EQ(settings_.Device, 1);
    EXPECT_EQ(settings_.VideoFormat, "640x480 24 bit");
}

TEST_F(DeviceSetupTest, AChosenInputIsRoutedAndStoredByItsPosition)
{
    ASSERT_TRUE(setup_.InitializeDevice(Position("Simulated Capture Card"), "320x240 24 bit", -1));
    ASSERT_EQ(setup_.Inputs().Entries(), kCardInputs);

    // The card's video inputs show, in order: colour bars, plain red, a white ball on
    // green, plain blue.
    struct Case {
        int position;
        uint32_t colour;
    };
    // Neighbouring cases differ by more than the tolerance, so a leftover frame cannot pass for
    // the next input: blue 0x0000FF and the bars' 0x000080 are 127 apart. Position 2 comes last,
    // and the checks after the loop build on it.
    const Case cases[] = {{1, 0xFF0000}, {3, 0x0000FF}, {0, 0x000080}, {2, 0x00FF00}};
    for (const Case& c : cases) {
        setup_.SelectInput(c.position);
        EXPECT_EQ(setup_.Inputs().Selected(), c.position);
        EXPECT_EQ(inputPin_.Selected(), c.position);
        EXPECT_EQ(StoredInputPin(), c.position);
        EXPECT_TRUE(WaitForColour(c.colour)) << c.position;
    }

    // A position past the list selects no input: nothing is routed or stored.
    setup_.SelectInput(static_cast<int>(kCardInputs.size()));
    EXPECT_EQ(setup_.Inputs().Selected(), -1);
    EXPECT_EQ(inputPin_.Selected(), InputPinChoice::kNone);
    // The selection is cleared, but the settings keep position 2 from the last case and the
    // picture stays green.
    EXPECT_EQ(StoredInputPin(), 2);
    EXPECT_TRUE(WaitForColour(0x00FF00));
    EXPECT_EQ(setup_.StatusText(), "Decompressed Video Running at 320x240 24bit");
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(DeviceSetupTest, AnInputChosenWithoutARunningGraphIsStoredUnrouted)
{
    ASSERT_TRUE(setup_.InitializeDevice(Position("Simulated Capture Card"), "320x240 24 bit", -1));
    // Stopping leaves the input list filled and enabled, which is what makes a choice without a
    // graph possible.
    setup_.UnInitialize();
    EXPECT_EQ(setup_.Inputs().Entries(), kCardInputs);
    EXPECT_TRUE(setup_.Inputs().Enabled());

    setup_.SelectInput(3);
    EXPECT_EQ(setup_.Inputs().Selected(), 3);
    EXPECT_EQ(StoredInputPin(), 3);
    EXPECT_FALSE(capture_.IsRunning());
    EXPECT_EQ(setup_.StatusText(), kIdle);
}

TEST_F(DeviceSetupTest, ACameraWithoutCrossbarOffersNoInputToChoose)
{
    ASSERT_TRUE(setup_.InitializeDevice(Position("Simulated Camera"), "320x240 24 bit", -1));
    EXPECT_TRUE(setup_.Inputs().Entries().empty());
    EXPECT_FALSE(setup_.Inputs().Enabled());
    EXPECT_EQ(StoredInputPin(), 0);
    {
        // A value other than the position chosen next, so that storing 0 would show.
        auto lock = settings_.Lock();
        settings_.InputPin = 2;
    }
    // With an empty list even position 0 is past the end.
    setup_.SelectInput(0);
    EXPECT_EQ(setup_.Inputs().Selected(), -1);
    EXPECT_EQ(StoredInputPin(), 2);
    EXPECT_EQ(setup_.StatusText(), "Decompressed Video Running at 320x240 24bit");
}

TEST_F(DeviceSetupTest, NoDeviceAtThePositionNamesTheVideoGroupWhenEveryVideoNodeRefusesThisUser)
{
    const int beyond = static_cast<int>(setup_.Devices().Entries().size());
    const std::string noDevice = "Failed to Add the Device Filter to the GraphBuilder";
    struct Case {
        const char* what;
        int device;
        std::vector<std::string> nodes;
        // The errno value reported for opening any of the nodes; 0 means that they open.
        int openError;
        std::vector<std::string> texts; // "%" stands for the folder
    };
    // The advice about the group needs all three together: no device at the position, at least one
    // node, and nodes that refuse. Each other row lacks one of these.
    const Case cases[] = {
        {"no video node at all", beyond, {}, EACCES, {noDevice}},
        {"nodes that open", beyond, {"video0", "video1"}, 0, {noDevice}},
        {"nodes that all refuse",
         beyond,
         {"video0", "video1"},
         EACCES,
         {noDevice, "The video devices %/video0, %/video1 cannot be opened: add your user to the group \"video\" "
                    "and log in again."}},
        {"a device there that refuses the format", Position("Simulated Camera"), {"video0"}, EACCES,
         {"Failed to Set Video Format"}},
    };
    for (const Case& c : cases) {
        TempDir dev;
        for (const std::string& node : c.nodes)
            std::ofstream(dev.File(node)).put('\n');
        // Replaces both the folder searched and the attempt to open a node, so the result depends
        // on the row and not on the machine's devices or the user's groups.
        setup_.SetVideoNodeScan({dev.Path(), [&c](const std::string&) { return c.openError; }});
        // The recorder keeps the messages of earlier rows, so just those from this index on belong
        // to this one.
        const size_t shownBefore = messages_.Shown().size();
        // Neither simulated device lists 123x45, which is how the last row reaches the format's
        // refusal.
        EXPECT_FALSE(setup_.InitializeDevice(c.device, "123x45 24 bit", -1)) << c.what;

        std::vector<std::string> expected;
        for (std::string text : c.texts) {
            // Puts in this row's folder for each "%": with the folder /tmp/a, "%/video0" becomes
            // "/tmp/a/video0".
            for (size_t at; (at = text.find('%')) != std::string::npos;)
                text.replace(at, 1, dev.Path());
            expected.push_back(text);
        }
        const std::vector<ShownMessage> shown = messages_.Shown();
        std::vector<std::string> texts;
        for (size_t i = shownBefore; i < shown.size(); ++i) {
            texts.push_back(shown[i].text);
            EXPECT_EQ(shown[i].caption, "Init Failed") << c.what;
        }
        EXPECT_EQ(texts, expected) << c.what;
        EXPECT_EQ(setup_.StatusText(), kIdle) << c.what;
    }
}

} // namespace
