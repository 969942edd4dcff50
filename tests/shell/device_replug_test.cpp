// The station with cameras announced through device providers in this process: the
// stored camera found by its identity at start, and a camera unplugged while it runs,
// waited for, and started again when it comes back at another node and position.

#include "ostrevo/shell/station.h"

#include "ostrevo/settings/settings_persistence.h"
#include "support/archive_files.h"
#include "support/fake_device_provider.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace {

using Provider = FakeDeviceProviders::Provider;

// YUYV is grabbed as 16-bit RGB.
constexpr const char* kRunning = "Decompressed Video Running at 320x240 16bit";
constexpr const char* kFormat = "320x240 16 bit";

// The two cameras offer the same formats and differ in name, node and port. This one has a serial
// and the door camera has none, so both ways of recognizing a camera are covered.
const FakeCamera kFront{.name = "Front Camera",
                        .capsText = kWebcamCaps,
                        .path = "/dev/video0",
                        .busInfo = "usb-0000:00:14.0-1",
                        .serial = "Maker_Front_0001"};
const FakeCamera kDoor{
    .name = "Door Camera", .capsText = kWebcamCaps, .path = "/dev/video2", .busInfo = "usb-0000:00:14.0-2"};

class DeviceReplugTest : public InProcessStationTest<RecordingDisplay> {
protected:
    DeviceReplugTest()
    {
        // The order of adding sets the positions in the list: the front camera is 0 and the door
        // camera 1.
        providers.Add(Provider::Driver, kFront);
        providers.Add(Provider::Driver, kDoor);
    }
    // The station's watch uses the providers, which go before the fixture's station.
    ~DeviceReplugTest() override { StopStation(); }

    Station& StartStation()
    {
        // An earlier station is stopped before the next is made, so that two never share the store
        // and the providers.
        StopStation();
        MakeStation().Start("ostrevo");
        return *station;
    }

    // The stored device position and node.
    std::pair<int, std::string> Stored()
    {
        // Fresh settings are loaded from the store, so the result shows what was saved and not
        // what the running station holds in memory.
        StationSettings settings;
        CRegistryStore store(StorePath());
        LoadSettings(store, settings);
        return {settings.Device, settings.DevicePath};
    }

    // The place of the named camera in the running station's list, or -1 when it is not there. It
    // needs a started station.
    int Position(const std::string& name) const
    {
        const auto& entries = station->Device().Devices().Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }

    // Pumps the window thread's events for a while without waiting for anything.
    static void LetTimePass(int ms)
    {
        // The condition is never true, so the wait runs its full time and its result means
        // nothing.
        WaitUntil([] { return false; }, ms);
    }

    FakeDeviceProviders providers;
};

TEST_F(DeviceReplugTest, TheStoredCameraIsFoundByItsIdentityAtStartAndByItsPositionWithout)
{
    struct Case {
        const char* what;
        DeviceIdentity stored;
        int storedDevice;
        const char* started;
    };
    // Identity goes before position. In the first case position 0 is the front camera, but the
    // stored node and port are the door camera's, so that one starts. In the second the port
    // matches neither camera and the serial finds the front one, although position 1 is the door.
    // When nothing matches, or no identity is stored, the stored position decides.
    const Case cases[] = {
        {"moved down the list", {kDoor.path, kDoor.busInfo, ""}, 0, "Door Camera"},
        {"known by its serial only, on another port", {"", "usb-0000:00:1d.0-4", kFront.serial}, 1, "Front Camera"},
        {"not there", {"/dev/video8", "usb-0000:00:14.0-7", "Gone_0001"}, 1, "Door Camera"},
        {"stored without identity", {}, 0, "Front Camera"},
    };
    for (const Case& c : cases) {
        StopStation(); // its exit saves the settings
        SeedStore([&](StationSettings& settings, StationPersistentState& state) {
            settings.Device = c.storedDevice;
            settings.DevicePath = c.stored.path;
            settings.DeviceBusInfo = c.stored.busInfo;
            settings.DeviceSerial = c.stored.serial;
            settings.VideoFormat = kFormat;
            // The stored video state makes the station start the camera by itself; the test never
            // calls InitializeDevice here.
            state.VideoOn = 1;
        });
        Station& s = StartStation();
        EXPECT_EQ(s.Device().StatusText(), kRunning) << c.what;
        EXPECT_EQ(s.Device().Devices().SelectedText(), c.started) << c.what;
        // Held while the settings are read, and released at the end of this pass, before the next
        // one stops the station and has it save.
        const auto lock = s.Settings().Lock();
        ASSERT_TRUE(lock);
        // Starting also writes the camera that was found back into the settings. A stale position,
        // a port that is gone and an empty identity are replaced by those of the camera that runs.
        EXPECT_EQ(s.Settings().Device, Position(c.started)) << c.what;
        EXPECT_EQ(s.Settings().DeviceBusInfo, c.started == std::string(kDoor.name) ? kDoor.busInfo : kFront.busInfo)
            << c.what;
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(DeviceReplugTest, AnUnpluggedCameraIsWaitedForAndStartedAgainWhereverItComesBack)
{
    SeedStore([](StationSettings& settings, StationPersistentState&) {
        // Saving more often than the default of 1000 brings archive files soon, and the test uses
        // them as a sign that pictures keep flowing.
        settings.SaveEvery = 200;
        settings.Cameras[0].EnableArchving = 1;
    });
    const std::string archive = DefaultArchivePath(1, 0);
    std::filesystem::create_directories(archive);
    Station& s = StartStation();
    ASSERT_TRUE(s.Device().InitializeDevice(Position(kDoor.name), kFormat, -1));
    {
        const auto lock = s.Settings().Lock();
        EXPECT_EQ(s.Settings().Device, 1);
        EXPECT_EQ(s.Settings().DevicePath, kDoor.path);
        EXPECT_EQ(s.Settings().DeviceBusInfo, kDoor.busInfo);
    }
    // Archiving must have worked before the camera is pulled, or the later check would not show
    // that it resumed.
    ASSERT_TRUE(WaitUntil([&] { return !ArchiveNamesIn(archive, 1, 0).empty(); }));

    providers.Remove(Provider::Driver, kDoor.name);
    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == "Camera disconnected"; }));
    EXPECT_FALSE(s.Capture().IsRunning());
    // The capture has stopped, but the video still counts as switched on: the camera is away, not
    // turned off.
    EXPECT_TRUE(s.Device().Disconnected());
    EXPECT_TRUE(s.Device().VideoOn());
    // No restart is tried while the camera is away, however long that is.
    LetTimePass(1500);
    EXPECT_FALSE(s.Device().Restarting());
    EXPECT_EQ(s.Device().StatusText(), "Camera disconnected");
    ASSERT_TRUE(s.SaveSettings());
    // Saving while the camera is away keeps its last position and node, so the store does not
    // forget which camera was in use.
    EXPECT_EQ(Stored(), std::make_pair(1, std::string(kDoor.path)));

    // Another camera takes its node; it comes back at another node, further down the list.
    providers.Add(Provider::Driver, {.name = "Hall Camera",
                                     .capsText = kWebcamCaps,
                                     .path = kDoor.path,
                                     .busInfo = "usb-0000:00:14.0-3"});
    // Only the node changes. The port stays the same and there is no serial, so the port has to
    // identify the camera; going by the old node would start the hall camera instead.
    FakeCamera door = kDoor;
    door.path = "/dev/video4";
    providers.Add(Provider::Driver, door);
    ASSERT_TRUE(WaitUntil([&] { return s.Device().StatusText() == kRunning; }));
    EXPECT_TRUE(s.Capture().IsRunning());
    EXPECT_FALSE(s.Device().Disconnected());
    // The list is now front, hall, door, which puts the door camera at 2.
    EXPECT_EQ(Position(kDoor.name), 2);
    EXPECT_EQ(s.Device().Devices().Selected(), 2);
    {
        // The settings follow the camera to its new position and node, while its port and format
        // stay as they were before it was unplugged.
        const auto lock = s.Settings().Lock();
        EXPECT_EQ(s.Settings().Device, 2);
        EXPECT_EQ(s.Settings().DevicePath, "/dev/video4");
        EXPECT_EQ(s.Settings().DeviceBusInfo, kDoor.busInfo);
        EXPECT_EQ(s.Settings().VideoFormat, kFormat);
    }
    EXPECT_TRUE(WaitUntil([&] { return s.Capture().GrabFrame().has_value(); }));
    // Files from before the unplugging are still in the folder, so the wait is for a higher count
    // and not just for any file.
    const size_t archivedBefore = ArchiveNamesIn(archive, 1, 0).size();
    EXPECT_TRUE(WaitUntil([&] { return ArchiveNamesIn(archive, 1, 0).size() > archivedBefore; }));
    ASSERT_TRUE(s.SaveSettings());
    EXPECT_EQ(Stored(), std::make_pair(2, std::string("/dev/video4")));
    EXPECT_TRUE(messages.Shown().empty());
}

} // namespace
