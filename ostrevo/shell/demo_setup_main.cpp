// Prepares the store of `make run`: on the first run it writes a demo configuration for
// camera 1 (device 0, video on, slot A archiving on motion with the overlay on and five
// minutes of retention) and creates the archive folder. "--camera=simulated" makes camera
// 1 use the simulated camera, and "--camera=first" the first device (the machine's webcam
// when it has one), on this run and the following ones. Whenever it writes the device, or
// the stored format is not one the device offers, it stores a format the device has (see
// demo_format.h). Every run prints the device and format camera 1 uses and where its
// archive goes.

#include "common/registry_store.h"
#include "ostrevo/capture/device/format_text.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/simulated_devices.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/shell/demo_format.h"

#include <QCoreApplication>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDemoCamera = 1;

using Devices = std::vector<DeviceCatalog::Device>;

bool AlreadyConfigured(CRegistryStore& store)
{
    return store.SetRootKey(CRegistryStore::kLocalMachine) && store.OpenKey(ProgramKeyPath(kDemoCamera), false)
           && store.QueryValueType("VideoFormat") != 0;
}

std::string NameOf(const CaptureDevice& device)
{
    return device.FriendlyName().value_or("");
}

// The device index a --camera= argument names; nothing when none is given.
std::optional<int32_t> ChosenDevice(int argc, char** argv, const Devices& devices)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--camera=first")
            return 0;
        if (argument == "--camera=simulated") {
            const auto simulated = std::find_if(devices.begin(), devices.end(), [](const auto& device) {
                return NameOf(*device) == kSimulatedCameraName;
            });
            if (simulated != devices.end())
                return static_cast<int32_t>(simulated - devices.begin());
        }
    }
    return std::nullopt;
}

std::vector<std::string> FormatTexts(const CaptureDevice& device)
{
    std::vector<std::string> texts;
    for (const MediaType& type : device.MediaTypes().value_or(std::vector<MediaType>{})) {
        if (IsAcceptedDepth(type.bitCount))
            texts.push_back(VideoFormatText(type.width, type.height, type.bitCount));
    }
    return texts;
}

bool Offers(const std::vector<std::string>& formats, const std::string& format)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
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

    DeviceCatalog catalog(CRegistryStore::DefaultPath());
    Devices devices = EnsureGstInitialized() ? catalog.Devices().value_or(Devices{}) : Devices{};

    const std::optional<int32_t> chosenDevice = ChosenDevice(argc, argv, devices);
    if (!configured) {
        settings.Device = 0;
        // Kept when no device is there to offer its own.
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

    const CaptureDevice* device = settings.Device >= 0 && settings.Device < static_cast<int32_t>(devices.size())
                                      ? devices[settings.Device].get()
                                      : nullptr;
    const std::vector<std::string> formats = device ? FormatTexts(*device) : std::vector<std::string>{};
    bool formatChanged = false;
    if (!configured || chosenDevice || !Offers(formats, settings.VideoFormat)) {
        if (const std::string format = DemoFormat(formats); !format.empty() && format != settings.VideoFormat) {
            settings.VideoFormat = format;
            formatChanged = true;
        }
    }
    if (!configured || chosenDevice || formatChanged) {
        if (!SaveSettings(store, settings, state)) {
            std::fprintf(stderr, "Could not write the demo settings to %s\n", CRegistryStore::DefaultPath().c_str());
            return 1;
        }
    }

    const std::string archive = settings.Cameras[0].ArchivePath;
    std::error_code error;
    std::filesystem::create_directories(archive, error);
    std::printf("Settings: %s\n", CRegistryStore::DefaultPath().c_str());
    if (device)
        std::printf("Camera %d uses device %d, %s, at %s\n", kDemoCamera, settings.Device, NameOf(*device).c_str(),
                    settings.VideoFormat.c_str());
    else
        std::printf("Camera %d uses device %d at %s; no such device is there now\n", kDemoCamera, settings.Device,
                    settings.VideoFormat.c_str());
    std::printf("Camera %dA archives into %s (static image %s)\n", kDemoCamera, archive.c_str(),
                settings.Cameras[0].StaticPathFile.c_str());
    return 0;
}
