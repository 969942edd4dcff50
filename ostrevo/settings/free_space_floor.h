#pragma once
// The free-space floor: how much of every file system that holds archive folders the
// archive keeper keeps free, deleting the oldest archive images of every station copy on
// it when less is free. One setting for all station copies, kept in the settings store
// under a key they share (beside the copies' own keys):
//   root 0x80000002, "Software\Tolvane Software\Ostrevo\Storage"
//   FreeSpacePercent (int, 0..50): the floor as a share of the file system, used while
//   FreeSpaceMB (int) is 0 or missing; FreeSpaceMB > 0: the floor as a size in MB.
// Values out of range read as the default (5 %). Pure functions and store access; one
// thread per store object (see registry_store.h).

#include "common/registry_store.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kStorageKey = "Software\\Tolvane Software\\Ostrevo\\Storage";

struct FreeSpaceFloor {
    static constexpr int32_t kDefaultPercent = 5;
    static constexpr int32_t kMaxPercent = 50;

    int32_t percent = kDefaultPercent;
    int32_t sizeMB = 0; // > 0: the floor is this size, whatever the percent

    bool operator==(const FreeSpaceFloor&) const = default;
};

// The stored floor, each value checked; the default when the store holds none. Nothing
// when the store cannot be read now (busy beyond its wait, not a store), so that a reader
// keeps the floor it had rather than taking the default for it.
std::optional<FreeSpaceFloor> ReadFreeSpaceFloor(CRegistryStore& store);

// Stores the floor in one transaction; false when it did not land.
bool WriteFreeSpaceFloor(CRegistryStore& store, const FreeSpaceFloor& floor);

// The bytes to keep free on a file system of fileSystemBytes. A share of 1 % or more is
// at least 1 GB on a file system larger than 20 GB; 0 % keeps nothing free. A size not
// smaller than the file system cannot be held there, and the default share stands in.
int64_t FloorBytes(const FreeSpaceFloor& floor, int64_t fileSystemBytes);

// Why a floor typed into the Disk Space dialog cannot be kept, in words; nothing when
// it can. smallestDiskBytes: the smallest file system holding archive folders, 0 when
// none is known.
std::optional<std::string> FreeSpaceFloorProblem(const FreeSpaceFloor& floor, int64_t smallestDiskBytes);
