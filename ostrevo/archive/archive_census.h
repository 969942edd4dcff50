#pragma once
// Which archives share the disks: every camera slot of every station copy that the
// settings store knows, with its archive folder and static file, so that the keeper of
// one copy can hold the free-space floor of a disk for all copies on it. Read on the
// keeper's thread, through a store object of its own.

#include "common/registry_store.h"

#include <optional>
#include <string>
#include <vector>

// One camera slot's archive as its settings name it.
struct ArchiveOwner {
    std::string folder;
    int cameraNumber = 0;
    int slot = 0;
    std::string staticPath; // never deleted, even when named like an archive image

    bool operator==(const ArchiveOwner&) const = default;
};

// The slots of every station copy stored under camera numbers 1..100 except
// ownCameraNumber (whose settings the caller holds): a slot key that exists gives its
// ArchivePath and StaticPathFile, missing values their default names as that copy's load
// gives them. Folders that are not absolute paths are left out: they name no folder for
// sure. Nothing when the store cannot be read now.
std::optional<std::vector<ArchiveOwner>> ReadOtherCopiesArchives(CRegistryStore& store, int ownCameraNumber);
