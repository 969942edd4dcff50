// Prepares the store of `make run`: on the first run it writes a demo configuration for
// camera 1 (device 0 at "640x480 24 bit", video on, slot A archiving on motion with the
// overlay on and five minutes of retention) and creates the archive folder. Every run
// prints where camera 1's archive goes. "--camera=simulated" makes camera 1 use the
// simulated camera, and "--camera=first" the first device (the machine's webcam when it
// has one), on this run and the following ones.

#include "common/registry_store.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr int kDemoCamera = 1;

bool AlreadyConfigured(CRegistryStore& store)
{
    return store.SetRootKey(CRegistryStore::kLocalMachine) && store.OpenKey(ProgramKeyPath(kDemoCamera), false)
           && store.QueryValueType("VideoFormat") != 0;
}

// The device index a --camera= argument names; nothing when none is given.
std::optional<int32_t> ChosenDevice(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--camera=first")
            return 0;
        // The simulated camera follows the machine's own devices.
        if (argument == "--camera=simulated" && EnsureGstInitialized())
            return static_cast<int32_t>(EnumerateMonitoredDevices().size());
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    CRegistryStore store(CRegistryStore::DefaultPath());
    StationSettings settings;
    settings.CameraNumber = kDemoCamera;
    const bool configured = AlreadyConfigured(store);
    StationPersistentState state = LoadSettings(store, settings);

    const std::optional<int32_t> chosenDevice = ChosenDevice(argc, argv);
    if (!configured) {
        settings.Device = 0;
        settings.VideoFormat = "640x480 24 bit";
        CameraSettings& slotA = settings.Cameras[0];
        slotA.EnableArchving = 1;
        slotA.EnableArchiveMotion = 1;
        slotA.EnableOverlay = 1;
        slotA.Days = 0;
        slotA.Hours = 0;
        slotA.Minutes = 5;
        state.VideoOn = 1;
    }
    if (chosenDevice)
        settings.Device = *chosenDevice;
    if (!configured || chosenDevice) {
        if (!SaveSettings(store, settings, state)) {
            std::fprintf(stderr, "Could not write the demo settings to %s\n", CRegistryStore::DefaultPath().c_str());
            return 1;
        }
    }

    const std::string archive = settings.Cameras[0].ArchivePath;
    std::error_code error;
    std::filesystem::create_directories(archive, error);
    std::printf("Settings: %s\n", CRegistryStore::DefaultPath().c_str());
    std::printf("Camera %dA archives into %s (static image %s)\n", kDemoCamera, archive.c_str(),
                settings.Cameras[0].StaticPathFile.c_str());
    return 0;
}
