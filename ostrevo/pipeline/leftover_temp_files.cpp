/*
 * Copies the camera number and each slot's two paths while the settings lock is held, then scans
 * the folders after releasing it. Archive folders are matched by name pattern and static files by
 * one exact name, and both go through the same scan, which unlinks only regular files whose
 * decoded final name is accepted. A folder that cannot be opened is skipped, so one bad path does
 * not stop the other slots.
 */
#include "ostrevo/pipeline/leftover_temp_files.h"

#include "common/text_format.h"
#include "common/unique_handles.h"
#include "ostrevo/pipeline/hidden_temp_file.h"
#include "ostrevo/settings/station_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct SlotPaths {
    std::string archiveFolder;
    std::string staticFile;
};

// A name exactly as the saver makes it for this camera and slot: the time and counter
// digits, then "-Cam<camera><letter>.jpg".
bool IsArchiveFileNameOf(std::string_view name, int cameraNumber, int slot)
{
    const std::string suffix = StringPrintf("-Cam%d%c.jpg", cameraNumber, SlotLetter(slot));
    const std::string_view tail(suffix);
    // The strict size test demands at least one digit before the tail and keeps the subtraction
    // from wrapping. With the tail "-Cam1A.jpg", a name ending in "-Cam12A.jpg" fails, so camera 1
    // does not claim files of camera 12.
    if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail)
        return false;
    for (char c : name.substr(0, name.size() - tail.size()))
        if (c < '0' || c > '9')
            return false;
    return true;
}


// Removes the regular files of folder that are temporary files written for a final name
// that isOurs accepts.
void RemoveTempFilesIn(const std::string& folder, const std::function<bool(std::string_view)>& isOurs)
{
    const UniqueDir dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return;
    // The descriptor belongs to dir and is closed with it. Entries are examined and unlinked
    // relative to it, so they stay in the folder that was opened even if its path is renamed
    // meanwhile.
    const int dirFd = dirfd(dir.get());
    while (const dirent* entry = readdir(dir.get())) {
        const std::optional<std::string_view> finalName = FinalNameOfTempFile(entry->d_name);
        if (!finalName || !isOurs(*finalName))
            continue;
        struct stat st {};
        // A symbolic link is judged as itself, not by its target, and so is left in place.
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirFd, entry->d_name, 0);
    }
}

void RemoveTempFilesOf(const std::string& filePath)
{
    const size_t slash = filePath.rfind('/');
    // "/b.jpg" also yields an empty folder here, which the scan would read as the current
    // directory; the call below therefore passes "/" when the slash is at 0.
    const std::string folder = slash == std::string::npos ? std::string() : filePath.substr(0, slash);
    const std::string name = filePath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty())
        return;
    RemoveTempFilesIn(slash == 0 ? "/" : folder, [&](std::string_view finalName) { return finalName == name; });
}

} // namespace

void RemoveLeftoverTempFiles(const StationSettings& settings)
{
    int cameraNumber = 0;
    std::array<SlotPaths, kSlotCount> slots;
    {
        const auto lock = settings.Lock();
        if (!lock)
            return;
        cameraNumber = settings.CameraNumber;
        for (int s = 0; s < kSlotCount; ++s)
            slots[s] = {settings.Cameras[s].ArchivePath, settings.Cameras[s].StaticPathFile};
    }

    for (int s = 0; s < kSlotCount; ++s) {
        if (!slots[s].archiveFolder.empty())
            RemoveTempFilesIn(slots[s].archiveFolder, [&](std::string_view finalName) {
                return IsArchiveFileNameOf(finalName, cameraNumber, s);
            });
        if (slots[s].staticFile.empty())
            continue;
        RemoveTempFilesOf(slots[s].staticFile);
        // A target equal to the configured path was already handled by the scan above.
        if (const std::optional<std::string> target = ReplacedFilePath(slots[s].staticFile);
            target && *target != slots[s].staticFile)
            RemoveTempFilesOf(*target);
    }
}
