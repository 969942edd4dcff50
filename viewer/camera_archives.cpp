/*
 * Walks the slots of each camera number, reads the slot's ArchivePath from the store and keeps the
 * slots whose folder holds a matching file. ReadArchivePath sets the store's root and opens the
 * slot's key, and nothing here puts earlier ones back.
 */
#include "viewer/camera_archives.h"

#include "common/archive_layout.h"
#include "common/registry_store.h"
#include "common/text_format.h"
#include "common/unique_handles.h"
#include "viewer/viewer_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

std::string CameraSlotKey(int cameraNumber, char slotLetter)
{
    return StringPrintf("Software\\Tolvane Software\\Ostrevo\\Camera%d\\MuxedCam%c", cameraNumber, slotLetter);
}

std::optional<std::string> ReadArchivePath(CRegistryStore& store, int cameraNumber, char slotLetter)
{
    store.SetRootKey(CRegistryStore::kLocalMachine);
    if (!store.OpenKey(CameraSlotKey(cameraNumber, slotLetter), false))
        return std::nullopt;
    return store.ReadString("ArchivePath", "");
}

std::string WithoutTrailingSeparators(std::string folder)
{
    // Stopping at one character keeps a lone "/": "/a//" becomes "/a" and "//" becomes "/". An
    // empty string never reaches back().
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool HasArchiveFile(const std::string& folder, int cameraNumber, char slotLetter)
{
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir.get())) {
        if (!MatchesArchiveFile(entry->d_name, cameraNumber, slotLetter))
            continue;
        // The listing's own type settles regular files and folders without a stat call.
        if (entry->d_type == DT_REG)
            return true;
        if (entry->d_type == DT_DIR)
            continue;
        struct stat status {};
        // Following links, a link to a file counts; one to a folder or to nothing does not, and
        // the search goes on.
        if (fstatat(dirfd(dir.get()), entry->d_name, &status, 0) == 0 && !S_ISDIR(status.st_mode))
            return true;
    }
    return false;
}

std::vector<std::string> CamerasWithArchives(CRegistryStore& store)
{
    std::vector<std::string> cameras;
    // One read transaction: a consistent view and no lock round trip per key.
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Read);
    for (int camera = 1; camera <= kHighestCamera; ++camera) {
        for (char letter = 'A'; letter <= 'H'; ++letter) {
            const std::optional<std::string> path = ReadArchivePath(store, camera, letter);
            // The length test comes first, so an empty or one-character path opens no folder.
            if (path && path->size() >= 2 && HasArchiveFile(*path, camera, letter))
                cameras.push_back(StringPrintf("%d%c", camera, letter));
        }
    }
    // The walk above runs the same with or without an active transaction.
    if (transaction.Active())
        transaction.Commit();
    return cameras;
}
