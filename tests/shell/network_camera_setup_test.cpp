// Network cameras in the device setup: a camera that cannot be reached as it is started,
// or whose stream goes away while it runs, is reconnected with "Reconnecting…" in the
// status text and no box; neither its start nor the listing of its format waits for a
// camera that has not answered yet, and a reading of its format is given up when the
// setup ends; its password shows nowhere; the commands that add, change and remove a
// camera store the list and list the devices again.

#include "ostrevo/shell/device_setup.h"
#include "ostrevo/shell/network_camera_commands.h"

#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/jpeg_test_files.h"
#include "support/local_mjpeg_server.h"
#include "support/local_rtsp_server.h"
#include "support/manual_restart_timer.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kReconnecting = "Reconnecting\u2026";
constexpr const char* kReadingStream = "Reading the stream\u2026";

// The store of the test's own, before anything reads the network cameras.
struct TestStore {
    ScopedEnv simulated{"OSTREVO_SIMULATED_DEVICES", "1"};
    TempDir dir;
};

class NetworkCameraSetup : public ::testing::Test {
protected:
    NetworkCameraSetup()
    {
        capture_.SetStallLimit(std::chrono::milliseconds(2000));
        setup_.Initialize();
    }
    ~NetworkCameraSetup() override
    {
        setup_.StopRestarting();
        capture_.TearDown();
    }

    // The position of the first network camera: right after the machine's own devices.
    int FirstNetworkCamera() const { return realDevices_; }

    std::vector<std::string> DeviceEntries() const { return setup_.Devices().Entries(); }

    TestStore store_;
    int realDevices_ = static_cast<int>(EnumerateMonitoredDevices().size());
    RecordingMessages messages_;
    RecordingDisplay display_;
    CDXVideo capture_{messages_, store_.dir.File("registry.sqlite")};
    StationSettings settings_;
    InputPinChoice inputPin_;
    ManualRestartTimer restarts_;
    DeviceSetup setup_{capture_, settings_, display_, inputPin_, messages_, restarts_.Factory()};
    NetworkCameraCommands commands_{setup_};
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// An MJPEG camera of 640x480 pictures that takes requests and answers none until the
// test allows it, as a camera that is still starting does.
struct SilentCamera {
    static std::vector<uint8_t> Picture(const TempDir& dir)
    {
        const std::string path = dir.File("picture.jpg");
        WriteTestJpeg(path, 640, 480, [](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90};
        });
        return ReadFileBytes(path);
    }
    TempDir pictures;
    LocalMjpegServer server{{Picture(pictures)}, LocalMjpegServer::Content::Pictures,
                            LocalMjpegServer::Answers::WhenAllowed};
};

} // namespace

TEST_F(NetworkCameraSetup, AStreamThatGoesAwayIsReconnectedWhenItComesBack)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}});
    ASSERT_EQ(commands_.Add({"Porch", server.Url()}), std::nullopt);
    ASSERT_TRUE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", -1));
    ASSERT_TRUE(WaitUntil([&] { return capture_.GrabFrame().has_value(); }));

    server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return setup_.Restarting(); }));
    const std::string reconnecting = std::string(kReconnecting) + " Porch (" + server.Url() + ")";
    EXPECT_EQ(setup_.StatusText(), reconnecting);
    EXPECT_TRUE(setup_.VideoOn());
    EXPECT_TRUE(messages_.Shown().empty());

    // An attempt while the camera is still off (a start lists the inputs, enabling or
    // disabling their list) keeps saying "Reconnecting…".
    const size_t dropped = display_.Calls().size();
    const auto since = [&] {
        const std::vector<DisplayCall> calls = display_.Calls();
        return std::vector<DisplayCall>(calls.begin() + static_cast<std::ptrdiff_t>(dropped), calls.end());
    };
    restarts_.Timer().Fire();
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<DisplayCall> calls = since();
        return setup_.Restarting() && std::any_of(calls.begin(), calls.end(), [](const DisplayCall& call) {
                   return call.kind == DisplayCall::Kind::Enable;
               });
    }));
    for (const DisplayCall& call : since()) {
        if (call.kind == DisplayCall::Kind::Text) {
            EXPECT_EQ(call.text, reconnecting);
        }
    }

    server.Start();
    ASSERT_TRUE(WaitUntil(
        [&] {
            restarts_.FireIfDue(setup_);
            return capture_.IsRunning() && capture_.GrabFrame().has_value();
        },
        40000));
    // The news of the first picture ends "Reconnecting…".
    EXPECT_TRUE(WaitUntil([&] { return setup_.StatusText() == "Decompressed Video Running at 320x240 24bit"; }))
        << setup_.StatusText();
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(NetworkCameraSetup, ACameraThatCannotBeReachedAtItsStartIsWaitedFor)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}});
    server.Stop();
    ASSERT_EQ(commands_.Add({"Gate", server.Url()}), std::nullopt);
    // As the station starts a stored camera whose stream is not up yet: the start does
    // not wait for the stream, whose failure then comes as a drop's does.
    EXPECT_TRUE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", 0));
    ASSERT_TRUE(WaitUntil([&] { return setup_.Restarting(); }));
    EXPECT_TRUE(setup_.VideoOn());
    EXPECT_TRUE(Contains(setup_.StatusText(), kReconnecting));
    EXPECT_TRUE(messages_.Shown().empty());
    {
        const auto lock = settings_.Lock();
        EXPECT_EQ(settings_.Device, FirstNetworkCamera());
        EXPECT_EQ(settings_.DeviceSerial, server.Url());
    }

    // The format could not be read either; the list says why.
    ASSERT_TRUE(WaitUntil([&] { return setup_.Formats().Entries() != std::vector<std::string>{kReadingStream}; }));
    EXPECT_FALSE(setup_.Formats().Enabled());

    server.Start();
    EXPECT_TRUE(WaitUntil(
        [&] {
            restarts_.FireIfDue(setup_);
            return capture_.IsRunning() && capture_.GrabFrame().has_value();
        },
        40000));
    // Its pictures give the format the reading could not.
    EXPECT_TRUE(WaitUntil([&] { return setup_.Formats().Enabled(); }));
    EXPECT_EQ(setup_.Formats().Entries(), std::vector<std::string>{"320x240 24 bit"});
}

TEST_F(NetworkCameraSetup, APasswordShowsInNoListStatusOrMessage)
{
    // A port nobody listens on.
    int closedPort = 0;
    {
        LocalMjpegServer gone({});
        closedPort = gone.Port();
    }
    const std::string port = std::to_string(closedPort);
    struct Case {
        std::string url;
        std::string shown; // the address as lists, status texts and messages show it
        std::string secret; // what must show nowhere
    };
    const Case cases[] = {
        {"rtsp://admin:hunter2@127.0.0.1:" + port + "/live", "rtsp://admin@127.0.0.1:" + port + "/live", "hunter2"},
        {"rtsp://admin@127.0.0.1:" + port + "/live", "rtsp://admin@127.0.0.1:" + port + "/live", ""},
        {"http://ad%40min:p%40ss%3Aw0rd@127.0.0.1:" + port + "/v.mjpg", "http://ad%40min@127.0.0.1:" + port + "/v.mjpg",
         "w0rd"},
        {"rtsp://admin:s3cret@[::1]:" + port + "/live", "rtsp://admin@[::1]:" + port + "/live", "s3cret"},
        {"http://127.0.0.1:" + port + "/v.mjpg", "http://127.0.0.1:" + port + "/v.mjpg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_EQ(commands_.Add({"Shed", c.url}), std::nullopt);
        const std::vector<std::string> devices = DeviceEntries();
        ASSERT_GT(devices.size(), static_cast<size_t>(FirstNetworkCamera()));
        EXPECT_EQ(devices[static_cast<size_t>(FirstNetworkCamera())], "Shed (" + c.shown + ")");

        setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", -1);
        EXPECT_TRUE(WaitUntil(
            [&] { return setup_.StatusText() == std::string(kReconnecting) + " Shed (" + c.shown + ")"; }))
            << setup_.StatusText();
        // Why the stream cannot be read shows in the format list.
        ASSERT_TRUE(WaitUntil([&] { return setup_.Formats().SelectedText() != kReadingStream; }));
        const std::string problem = setup_.Formats().SelectedText();
        EXPECT_TRUE(Contains(problem, "Cannot read " + c.shown)) << problem;
        if (!c.secret.empty()) {
            EXPECT_FALSE(Contains(problem, c.secret)) << problem;
            for (const std::string& device : DeviceEntries())
                EXPECT_FALSE(Contains(device, c.secret)) << device;
            for (const ShownMessage& message : messages_.Shown())
                EXPECT_FALSE(Contains(message.text, c.secret)) << message.text;
            for (const DisplayCall& call : display_.Calls())
                EXPECT_FALSE(Contains(call.text, c.secret)) << call.text;
        }
        setup_.UnInitialize();
        ASSERT_EQ(commands_.Remove(FirstNetworkCamera()), std::nullopt);
    }
}

TEST_F(NetworkCameraSetup, CommandsStoreTheListAndListTheDevicesAgain)
{
    const size_t before = DeviceEntries().size();
    EXPECT_EQ(commands_.Add({"Yard", "rtsp://127.0.0.1:9/yard"}), std::nullopt);
    EXPECT_EQ(commands_.Add({"Attic", "http://127.0.0.1:9/attic.mjpg"}), std::nullopt);
    ASSERT_EQ(DeviceEntries().size(), before + 2);
    EXPECT_EQ(DeviceEntries()[static_cast<size_t>(FirstNetworkCamera())], "Attic (http://127.0.0.1:9/attic.mjpg)");

    // Refused, each with its reason, and nothing changes.
    struct Refusal {
        NetworkCameraEntry camera;
        std::string reason; // part of the message
    };
    const Refusal refusals[] = {
        {{"", "rtsp://127.0.0.1:9/x"}, "name"},
        {{"yard", "rtsp://127.0.0.1:9/x"}, "already called"},
        {{"New", ""}, "address"},
        {{"New", "ftp://127.0.0.1/x"}, "\"ftp\""},
        {{"New", "rtsp:///x"}, "no host"},
        {{"New", "rtsp://127.0.0.1/my camera"}, "no blanks"},
        {{"New", "127.0.0.1/x"}, "begins with"},
    };
    for (const Refusal& r : refusals) {
        const std::optional<std::string> problem = commands_.Add(r.camera);
        ASSERT_TRUE(problem) << r.camera.url;
        EXPECT_TRUE(Contains(*problem, r.reason)) << *problem;
    }
    EXPECT_EQ(DeviceEntries().size(), before + 2);

    EXPECT_EQ(commands_.Edit(FirstNetworkCamera(), {"Loft", "http://127.0.0.1:9/loft.mjpg"}), std::nullopt);
    EXPECT_EQ(DeviceEntries()[static_cast<size_t>(FirstNetworkCamera())], "Loft (http://127.0.0.1:9/loft.mjpg)");
    EXPECT_EQ(commands_.CameraAt(FirstNetworkCamera() + 1), (NetworkCameraEntry{"Yard", "rtsp://127.0.0.1:9/yard"}));
    EXPECT_EQ(commands_.CameraAt(FirstNetworkCamera() + 2), std::nullopt); // the simulated camera
    EXPECT_TRUE(commands_.Remove(FirstNetworkCamera() + 2));

    EXPECT_EQ(commands_.Remove(FirstNetworkCamera()), std::nullopt);
    EXPECT_EQ(commands_.Remove(FirstNetworkCamera()), std::nullopt);
    EXPECT_EQ(DeviceEntries().size(), before);
}

TEST_F(NetworkCameraSetup, ASimulatedDeviceIsFoundAgainWhenACameraAddedOrRemovedMovesIt)
{
    const int simulated = FirstNetworkCamera(); // no network camera yet
    ASSERT_TRUE(setup_.InitializeDevice(simulated, "320x240 24 bit", -1));
    ASSERT_EQ(setup_.Devices().SelectedText(), kSimulatedCameraName);

    // The running device is still the one selected and stored, at its new position.
    ASSERT_EQ(commands_.Add({"Yard", "rtsp://127.0.0.1:9/yard"}), std::nullopt);
    EXPECT_EQ(setup_.Devices().SelectedText(), kSimulatedCameraName);
    EXPECT_EQ(settings_.Device, simulated + 1);
    // Started again, as after a failure, it is the same device.
    setup_.UnInitialize();
    ASSERT_TRUE(setup_.InitializeDevice(settings_.Device, "320x240 24 bit", -1));
    ASSERT_EQ(commands_.Remove(FirstNetworkCamera()), std::nullopt);
    EXPECT_EQ(setup_.Devices().SelectedText(), kSimulatedCameraName);
    EXPECT_EQ(settings_.Device, simulated);
}

TEST_F(NetworkCameraSetup, TheCameraTheVideoIsOnIsNeitherChangedNorRemoved)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}});
    ASSERT_EQ(commands_.Add({"Porch", server.Url()}), std::nullopt);
    ASSERT_TRUE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", -1));
    EXPECT_TRUE(commands_.Edit(FirstNetworkCamera(), {"Porch", "rtsp://127.0.0.1:9/other"}));
    EXPECT_TRUE(commands_.Remove(FirstNetworkCamera()));
    setup_.UnInitialize();
    EXPECT_EQ(commands_.Remove(FirstNetworkCamera()), std::nullopt);
}

TEST_F(NetworkCameraSetup, SelectingACameraDoesNotWaitForItsStreamAndListsItsFormatWhenItAnswers)
{
    SilentCamera camera;
    ASSERT_EQ(commands_.Add({"Porch", camera.server.Url()}), std::nullopt);
    setup_.SelectDevice(FirstNetworkCamera());
    EXPECT_EQ(setup_.Formats().Entries(), std::vector<std::string>{kReadingStream});
    EXPECT_FALSE(setup_.Formats().Enabled());
    // The camera has the request and answers nothing yet.
    ASSERT_TRUE(WaitUntil([&] { return camera.server.Requests() > 0; }));
    EXPECT_EQ(setup_.Formats().Entries(), std::vector<std::string>{kReadingStream});

    camera.server.AllowAnswers();
    ASSERT_TRUE(WaitUntil([&] { return setup_.Formats().Enabled(); }));
    EXPECT_EQ(setup_.Formats().Entries(), std::vector<std::string>{"640x480 24 bit"});
    EXPECT_EQ(setup_.Formats().SelectedText(), "640x480 24 bit");
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(NetworkCameraSetup, ACameraThatHasNotAnsweredYetIsStartedWithoutWaitingForIt)
{
    SilentCamera camera;
    ASSERT_EQ(commands_.Add({"Porch", camera.server.Url()}), std::nullopt);
    {
        const auto lock = settings_.Lock();
        settings_.VideoFormat = "352x288 24 bit";
    }
    struct Start {
        const char* how;
        std::function<void()> start;
        std::string format; // stored until pictures come
    };
    const Start starts[] = {
        // The format list still reads the stream: the stored format's size stands for it.
        {"with the Initialize button",
         [&] {
             setup_.SelectDevice(FirstNetworkCamera());
             ASSERT_FALSE(setup_.Formats().Enabled());
             setup_.InitializeSelected();
         },
         "352x288 24 bit"},
        {"as the station starts its stored camera",
         [&] { EXPECT_TRUE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", 0)); }, "320x240 24 bit"},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.how);
        s.start();
        EXPECT_TRUE(setup_.VideoOn());
        // Nothing claims the video runs before the camera answered.
        EXPECT_EQ(setup_.StatusText(), "Connecting\u2026 Porch (" + camera.server.Url() + ")");
        EXPECT_TRUE(messages_.Shown().empty());
        {
            const auto lock = settings_.Lock();
            EXPECT_EQ(settings_.Device, FirstNetworkCamera());
            EXPECT_EQ(settings_.VideoFormat, s.format);
        }
        setup_.UnInitialize();
    }

    // Answered, the camera's pictures come in their own size, and so does its format.
    setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", 0);
    camera.server.AllowAnswers();
    std::optional<FrameBuffer> frame;
    ASSERT_TRUE(WaitUntil(
        [&] {
            restarts_.FireIfDue(setup_);
            return (frame = capture_.GrabFrame()).has_value();
        },
        40000));
    EXPECT_EQ(frame->header().biWidth, 640);
    EXPECT_TRUE(WaitUntil([&] { return setup_.StatusText() == "Decompressed Video Running at 640x480 24bit"; }));
    EXPECT_TRUE(WaitUntil([&] { return setup_.Formats().SelectedText() == "640x480 24 bit"; }));
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(NetworkCameraSetup, AReadingOfAFormatIsGivenUpWhenTheSetupEnds)
{
    struct Ending {
        const char* how;
        std::function<void(std::unique_ptr<DeviceSetup>&)> end;
    };
    const Ending endings[] = {
        {"the station closes", [](std::unique_ptr<DeviceSetup>& setup) { setup->StopRestarting(); }},
        {"the setup is destroyed", [](std::unique_ptr<DeviceSetup>& setup) { setup.reset(); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.how);
        SilentCamera camera;
        ASSERT_EQ(commands_.Add({"Attic", camera.server.Url()}), std::nullopt);
        auto setup = std::make_unique<DeviceSetup>(capture_, settings_, display_, inputPin_, messages_);
        setup->Initialize();
        setup->SelectDevice(FirstNetworkCamera());
        ASSERT_TRUE(WaitUntil([&] { return camera.server.Requests() > 0; }));
        e.end(setup);
        // The reading let go of the camera without its answer.
        EXPECT_TRUE(WaitUntil([&] { return camera.server.LeftUnanswered() == camera.server.Requests(); }));
        camera.server.AllowAnswers();
        QCoreApplication::processEvents();
        if (setup) {
            EXPECT_EQ(setup->Formats().Entries(), std::vector<std::string>{kReadingStream});
        }
        setup.reset();
        ASSERT_EQ(commands_.Remove(FirstNetworkCamera()), std::nullopt);
    }
}
