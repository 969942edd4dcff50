#include "common/archive_layout.h"

#include "common/text_format.h"
#include "common/unique_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::string ArchiveSuffix(int cameraNumber, char slotLetter)
{
    return StringPrintf("-Cam%d%c.jpg", cameraNumber, slotLetter);
}

bool EndsWithFolded(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return EqualFoldingAscii(name.substr(name.size() - suffix.size()), suffix);
}


// Visits the regular (non-folder) entries of the folder whose names match; sizeOut is
// filled only when wantSize is set.
template <typename Visit>
void ForEachArchiveFile(const std::string& folder, int cameraNumber, char slotLetter, bool wantSize, Visit visit)
{
    if (folder.empty())
        return; // a slot without a folder has no archive, and never the working folder's
    UniqueDir dir(opendir(folder.c_str()));
    if (!dir)
        return;
    const int dirFd = dirfd(dir.get());
    const std::string suffix = ArchiveSuffix(cameraNumber, slotLetter);
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (!EndsWithFolded(name, suffix))
            continue;
        const bool typeKnown = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
        if (typeKnown && entry->d_type == DT_DIR)
            continue;
        int64_t size = 0;
        if (wantSize || !typeKnown) {
            struct stat st {};
            if (fstatat(dirFd, entry->d_name, &st, 0) != 0)
                continue; // gone since the folder was read
            if (S_ISDIR(st.st_mode))
                continue;
            size = st.st_size;
        }
        visit(name, size);
    }
}

} // namespace

std::string ArchiveFileName(const std::string& folder, uint32_t timeValue, int counter, int cameraNumber, int slot)
{
    return folder + StringPrintf("/%u%d-Cam%d%c.jpg", timeValue, counter, cameraNumber, static_cast<char>('A' + slot));
}

std::string ArchivePattern(const std::string& folder, int cameraNumber, char slotLetter)
{
    return folder + "/*" + ArchiveSuffix(cameraNumber, slotLetter);
}

bool MatchesArchiveFile(std::string_view fileName, int cameraNumber, char slotLetter)
{
    return EndsWithFolded(fileName, ArchiveSuffix(cameraNumber, slotLetter));
}

bool ArchiveNameLess(std::string_view a, std::string_view b)
{
    // Names of one archive share long prefixes of time digits; bytes are folded only
    // where they differ.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

std::vector<std::string> ListArchiveNames(const std::string& folder, int cameraNumber, char slotLetter)
{
    std::vector<std::string> names;
    ForEachArchiveFile(folder, cameraNumber, slotLetter, false,
                       [&](std::string_view name, int64_t) { names.emplace_back(name); });
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return ArchiveNameLess(a, b); });
    return names;
}

std::vector<ArchiveEntry> ListArchiveEntries(const std::string& folder, int cameraNumber, char slotLetter)
{
    std::vector<ArchiveEntry> entries;
    ForEachArchiveFile(folder, cameraNumber, slotLetter, true,
                       [&](std::string_view name, int64_t size) { entries.push_back({std::string(name), size}); });
    std::sort(entries.begin(), entries.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return ArchiveNameLess(a.name, b.name); });
    return entries;
}

std::string ArchiveEntryPath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}
