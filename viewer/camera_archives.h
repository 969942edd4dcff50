#pragma once
// Finding the cameras that have archives and a camera's archive folder through the
// station's per-slot settings keys. Called on the window thread (the store is used by
// one thread at a time).

#include <optional>
#include <string>
#include <vector>

class CRegistryStore;

// "Software\Tolvane Software\Ostrevo\Camera<n>\MuxedCam<letter>".
std::string CameraSlotKey(int cameraNumber, char slotLetter);

// The slot's ArchivePath as stored; empty when the value is missing or unusable; none
// when the slot's key does not exist.
std::optional<std::string> ReadArchivePath(CRegistryStore& store, int cameraNumber, char slotLetter);

// The folder without its trailing "/" separators ("/" itself stays "/").
std::string WithoutTrailingSeparators(std::string folder);

// Whether the folder holds at least one archive file of the camera; reading the folder
// stops at the first one, so large archives cost no more than small ones.
bool HasArchiveFile(const std::string& folder, int cameraNumber, char slotLetter);

// "1A" … "99H", in that order, for every camera whose ArchivePath has at least two
// characters and whose folder holds an archive file.
std::vector<std::string> CamerasWithArchives(CRegistryStore& store);
