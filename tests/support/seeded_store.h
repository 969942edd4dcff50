#pragma once
// Writes the settings another run of a station copy would have saved: what the store
// holds for that camera number (the defaults in an empty store), changed as the test
// says. Default archive paths follow $OSTREVO_CAMERAS_DIR as the station's own load does.

#include "common/registry_store.h"
#include "ostrevo/settings/settings_persistence.h"

#include <functional>
#include <string>

using StoreChange = std::function<void(StationSettings&, StationPersistentState&)>;

// Whether the changed settings landed in the store.
[[nodiscard]] inline bool SeedStationStore(const std::string& storePath, int camera, const StoreChange& change)
{
    CRegistryStore store(storePath);
    StationSettings settings;
    settings.CameraNumber = camera;
    StationPersistentState state = LoadSettings(store, settings);
    change(settings, state);
    return SaveSettings(store, settings, state);
}
