// Network cameras in the device setup: a camera that cannot be reached as it is started,
// or whose stream goes away while it runs, is reconnected with "Reconnecting…" in the
// status text and no box; its password shows nowhere; the commands that add, change and
// remove a camera store the list and list the devices again.

#include "ostrevo/shell/device_setup.h"
#include "ostrevo/shell/network_camera_commands.h"

#include "ostrevo/capture/monitored_devices.h"
#include "support/local_mjpeg_server.h"
#include "support/local_rtsp_server.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kReconnecting = "Reconnecting\u2026";

// The store of the test's own, before anything reads the network cameras.
struct TestStore {
    TestStore()
    {
        setenv("OSTREVO_SIMULATED_DEVICES", "1", 1);
        setenv("OSTREVO_REGISTRY", dir.File("registry.sqlite").c_str(), 1);
    }
    ~TestStore() { unsetenv("OSTREVO_REGISTRY"); }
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
    CDXVideo capture_{messages_};
    StationSettings settings_;
    InputPinChoice inputPin_;
    DeviceSetup setup_{capture_, settings_, display_, inputPin_, messages_};
    NetworkCameraCommands commands_{setup_};
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(NetworkCameraSetup, AStreamThatGoesAwayIsReconnectedWhenItComesBack)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}});
    ASSERT_EQ(commands_.Add({"Porch", server.Url()}), std::nullopt);
    ASSERT_TRUE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", -1));
    ASSERT_TRUE(WaitUntil([&] { return capture_.GrabFrame().has_value(); }));

    server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return setup_.Restarting(); }));
    EXPECT_EQ(setup_.StatusText(), std::string(kReconnecting) + " Porch (" + server.Url() + ")");
    EXPECT_TRUE(setup_.VideoOn());
    EXPECT_TRUE(messages_.Shown().empty());

    server.Start();
    ASSERT_TRUE(WaitUntil([&] { return capture_.IsRunning() && capture_.GrabFrame().has_value(); }, 40000));
    EXPECT_EQ(setup_.StatusText(), "Decompressed Video Running at 320x240 24bit");
    EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(NetworkCameraSetup, ACameraThatCannotBeReachedAtItsStartIsWaitedFor)
{
    LocalRtspServer server({LocalRtspServer::Encoding::Jpeg, 320, 240, {}, {}});
    server.Stop();
    ASSERT_EQ(commands_.Add({"Gate", server.Url()}), std::nullopt);
    // As the station starts a stored camera whose stream is not up yet.
    EXPECT_FALSE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", 0));
    EXPECT_TRUE(setup_.Restarting());
    EXPECT_TRUE(setup_.VideoOn());
    EXPECT_TRUE(Contains(setup_.StatusText(), kReconnecting));
    {
        const auto lock = settings_.Lock();
        EXPECT_EQ(settings_.Device, FirstNetworkCamera());
        EXPECT_EQ(settings_.DeviceSerial, server.Url());
    }

    server.Start();
    EXPECT_TRUE(WaitUntil([&] { return capture_.IsRunning() && capture_.GrabFrame().has_value(); }, 40000));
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

        EXPECT_FALSE(setup_.InitializeDevice(FirstNetworkCamera(), "320x240 24 bit", -1));
        EXPECT_EQ(setup_.StatusText(), std::string(kReconnecting) + " Shed (" + c.shown + ")");
        ASSERT_FALSE(messages_.Shown().empty());
        const ShownMessage shown = messages_.Shown().back();
        EXPECT_TRUE(Contains(shown.text, "Cannot read " + c.shown)) << shown.text;
        if (!c.secret.empty()) {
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
