/*
 * Collects the matching names of one folder in a single pass and, as a separate step, swaps the
 * oldest of them to index 0.
 */
#include "viewer/archive_names.h"

#include "common/archive_layout.h"
#include "common/unique_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace {

} // namespace

std::vector<std::string> ReadArchiveNames(const std::string& folder, int cameraNumber, char slotLetter)
{
    std::vector<std::string> names;
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir.get())) {
        if (!MatchesArchiveFile(entry->d_name, cameraNumber, slotLetter) || entry->d_type == DT_DIR)
            continue;
        // Some file systems report no type, and a link reports only itself. Flags 0 make fstatat
        // follow the link, so a link to a folder or to nothing is skipped.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &status, 0) != 0 || S_ISDIR(status.st_mode))
                continue;
        }
        names.emplace_back(entry->d_name);
    }
    return names;
}

void MoveOldestToFront(std::vector<std::string>& names)
{
    const auto oldest = std::min_element(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ArchiveNameLess(a, b);
    });
    // An empty list gives end(), which must not be dereferenced. The order d, b, a, c becomes a,
    // b, d, c.
    if (oldest != names.end())
        std::iter_swap(names.begin(), oldest);
}
