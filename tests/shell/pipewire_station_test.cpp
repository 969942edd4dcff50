// The station on a desktop's media session, with the desktop's camera offered through
// PipeWire: it archives from the camera in the camera's own format and stores the
// camera's identity; unplugged, the camera shows "Camera disconnected", and capture goes
// on by itself once it is back.

#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/shell/station.h"
#include "support/archive_files.h"
#include "support/in_process_station.h"
#include "support/pipewire_suite.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// YUYV is grabbed as 16-bit RGB.
constexpr const char* kRunning = "Decompressed Video Running at 640x480 16bit";

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

class PipeWireStation : public PipeWireSuite<InProcessStationTest<RecordingDisplay>> {
protected:
    void SetUp() override
    {
        // In a process that has started the session's programs and then captures through
        // PipeWire itself, the thread sanitizer stops seeing the window thread's locks and
        // reports accesses made under one lock as races. The station process test takes
        // the station through PipeWire under the sanitizer instead.
        if (kThreadSanitizer)
            GTEST_SKIP() << "the thread sanitizer misses this process's locks once it has started child processes";
        PipeWireSuite::SetUp();
    }

    // Camera 1 recording every picture of slot A from the desktop's camera.
    Station& StartOnTheCamera()
    {
        const int position = CameraPosition();
        SeedStore([&](StationSettings& settings, StationPersistentState& state) {
            settings.Device = position;
            settings.VideoFormat = PipeWireSession::kCameraFormat;
            settings.SaveEvery = 200;
            settings.Cameras[0].EnableArchving = 1;
            state.VideoOn = 1;
        });
        std::filesystem::create_directories(Archive());
        MakeStation().Start("ostrevo");
        return *station;
    }

    static std::string Archive() { return DefaultArchivePath(1, 0); }
    size_t Archived() const { return ArchiveNamesIn(Archive(), 1, 0).size(); }
};

TEST_F(PipeWireStation, ArchivesTheCamerasPicturesAndStoresItsIdentity)
{
    Station& s = StartOnTheCamera();
    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == kRunning; })) << s.Device().StatusText();
    ASSERT_TRUE(WaitUntil([&] { return Archived() >= 2; })) << s.Device().StatusText();
    {
        const auto lock = s.Settings().Lock();
        ASSERT_TRUE(lock);
        EXPECT_EQ(s.Settings().DeviceSerial, "gst-launch-1.0");
        EXPECT_FALSE(s.Settings().DeviceBusInfo.empty());
    }
    StopStation();

    StationSettings stored;
    CRegistryStore store(StorePath());
    LoadSettings(store, stored);
    EXPECT_EQ(stored.VideoFormat, PipeWireSession::kCameraFormat);
    EXPECT_EQ(stored.DeviceSerial, "gst-launch-1.0");
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(PipeWireStation, AnUnpluggedCameraShowsCameraDisconnectedAndCaptureResumesWhenItIsBack)
{
    Station& s = StartOnTheCamera();
    ASSERT_TRUE(WaitUntil([&] { return Archived() >= 1; })) << s.Device().StatusText();

    Session().UnplugCamera();
    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == "Camera disconnected"; })) << s.Device().StatusText();
    EXPECT_FALSE(s.Capture().IsRunning());

    ASSERT_TRUE(Session().PlugCamera());
    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == kRunning; })) << s.Device().StatusText();
    const size_t before = Archived();
    EXPECT_TRUE(WaitUntil([&] { return Archived() > before; })) << s.Device().StatusText();
    EXPECT_TRUE(messages.Shown().empty());
}

} // namespace
