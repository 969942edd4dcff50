#pragma once
// The network cameras the person added, kept in the settings store under one key that
// every station copy shares (beside the copies' own keys):
//   root 0x80000002, "Software\Tolvane Software\Ostrevo\NetworkCameras"
//   Count (int), then Name1, Url1, Name2, Url2, ... (strings, at most 254 characters)
// The addresses keep their passwords: the store file is readable by its owner only.
// A camera removed leaves its Name and Url values blank, so no password stays behind.
//
// One thread per store object (see registry_store.h); any number of copies may read and
// write the key at once, each write is one transaction.

#include "common/registry_store.h"

#include <optional>
#include <string>
#include <vector>

struct NetworkCameraEntry {
    std::string name;
    std::string url;

    bool operator==(const NetworkCameraEntry&) const = default;
};

inline constexpr const char* kNetworkCamerasKey = "Software\\Tolvane Software\\Ostrevo\\NetworkCameras";

// The stored cameras in stored order; an entry without a name or address is skipped.
// Empty when the store holds none or cannot be read.
std::vector<NetworkCameraEntry> ReadNetworkCameras(CRegistryStore& store);

// Replaces the stored list; false when it did not land (no store, a text too long, the
// store busy beyond its wait), and then the stored list is as before.
bool WriteNetworkCameras(CRegistryStore& store, const std::vector<NetworkCameraEntry>& cameras);

// Why a camera cannot be stored with this name and address among the others (the
// camera at position `replacing` is the one being edited, -1 for a new one); nothing
// when it can.
std::optional<std::string> NetworkCameraEntryProblem(const std::vector<NetworkCameraEntry>& cameras,
                                                     const NetworkCameraEntry& entry, int replacing);
