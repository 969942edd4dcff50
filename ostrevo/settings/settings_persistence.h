#pragma once
// Loading and saving every station setting through the settings store: one key for the
// station copy and one per camera slot, below a path with the camera number. Called on
// the station's control thread (start-up, dialogs, shutdown). Both copy the values under
// SettingsLock (a save takes the ArchiveStats locks inside it) and do the store's work
// without it, so a store that another writer keeps busy never keeps the workers from
// their settings.

#include "common/registry_store.h"
#include "ostrevo/settings/station_settings.h"

#include <cstdint>
#include <string>

// Settings of the station copy that the station itself holds, not StationSettings.
struct StationPersistentState {
    int32_t CamView = 1; // camera panes of the main window: 1, 4, 6 or 8
    int32_t VideoOn = 0; // the capture device was running when the settings were saved
    // Without the device-setup part nothing is known about the device, and a save writes
    // no VideoOn at all.
    bool DeviceSetupExists = true;
    // Set by a load that found the store held locked by another program: nothing was
    // read and the settings are unchanged; the load is to be tried again.
    bool StoreWasBusy = false;
};

std::string ProgramKeyPath(int cameraNumber); // "Software\...\Camera%d\Settings"
std::string SlotKeyPath(int cameraNumber, int slot); // "Software\...\Camera%d\MuxedCam%c"

// Reads every value into settings, a missing one keeping the field's current value,
// except the two paths of a slot, which fall back to the default folder names. Keys
// missing from the store are created. A key that can neither be opened nor created
// leaves its fields as if it were empty. Returns the loaded CamView (currentCamView when
// missing) and VideoOn (0 when missing). When SettingsLock cannot be had nothing is read,
// or what was read is not applied.
// A store that is not open reads as empty. SaveEvery and MuxerSpeed are brought into
// the ranges the dialogs allow, so no stored value makes the station save without pause.
StationPersistentState LoadSettings(CRegistryStore& store, StationSettings& settings, int32_t currentCamView = 1);

// Writes every value in one transaction, LastArchiveSize from the slots' file counts.
// A text too long for the store keeps the value stored before; a key that can neither
// be opened nor created gets nothing. False when nothing was saved (no store, no lock,
// the transaction did not land).
bool SaveSettings(CRegistryStore& store, const StationSettings& settings, const StationPersistentState& state);
