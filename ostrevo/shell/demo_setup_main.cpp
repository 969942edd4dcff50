// Prepares the store of `make run`: on the first run it writes a demo configuration for
// camera 1 (device 0 at "640x480 24 bit", video on, slot A archiving on motion with the
// overlay on and five minutes of retention) and creates the archive folder. Every run
// prints where camera 1's archive goes.

#include "common/registry_store.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kDemoCamera = 1;

bool AlreadyConfigured(CRegistryStore& store)
{
    return store.SetRootKey(CRegistryStore::kLocalMachine) && store.OpenKey(ProgramKeyPath(kDemoCamera), false)
           && store.QueryValueType("VideoFormat") != 0;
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
