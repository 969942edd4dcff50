/*
 * Builds, matches, parses and lists the names of archive files. Both listings go through one walk
 * over the folder, which picks files by the end of their name, and then sort with ArchiveNameLess.
 * Parsing is stricter than listing: "x-Cam1A.jpg" is listed for camera 1, slot A, but
 * ParseArchiveFileName gives nothing for it. No state is kept between calls, so each listing reads
 * the folder anew.
 */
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

// The "-Cam" in front keeps camera numbers apart: "-Cam1A.jpg" is not the end of a name in
// "-Cam11A.jpg".
std::string ArchiveSuffix(int cameraNumber, char slotLetter)
{
    return StringPrintf("-Cam%d%c.jpg", cameraNumber, slotLetter);
}

bool EndsWithFolded(std::string_view name, std::string_view suffix)
{
    // Without this check the start position below would wrap round and substr would throw.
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
    // The descriptor belongs to the directory stream and must not be closed on its own.
    const int dirFd = dirfd(dir.get());
    const std::string suffix = ArchiveSuffix(cameraNumber, slotLetter);
    while (const dirent* entry = readdir(dir.get())) {
        // The name points into readdir's entry, which the next readdir may overwrite, so a visitor
        // has to copy what it keeps; both listings do.
        const std::string_view name(entry->d_name);
        if (!EndsWithFolded(name, suffix))
            continue;
        // Some file systems report no type, and a link may lead to a folder. Both cases need the
        // fstatat below, which follows links; for other entries a listing of names alone saves
        // that call.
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

// Slot 0 is 'A' and slot 7 is 'H'. Time 1765962000, counter 0, camera 1 and slot 0 give
// "17659620000-Cam1A.jpg" after the folder.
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

namespace {

// A decimal number without leading zeros ("0" itself allowed), at most nine digits.
std::optional<int> PlainNumber(std::string_view digits)
{
    // Nine digits at most keep the value at or below 999,999,999, so the int cannot overflow.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// The first ten digits are the time and the remaining ones the counter: "17659620003-Cam12b.jpg"
// gives time 1765962000, counter 3, camera 12 and slot 1.
std::optional<ArchiveNameParts> ParseArchiveFileName(std::string_view fileName)
{
    constexpr size_t kTimeDigits = 10;
    const size_t digitsEnd = fileName.find_first_not_of("0123456789");
    // An empty name ends at the npos test, before its first character is read. More than ten
    // digits are needed, as the counter has at least one.
    if (digitsEnd == std::string_view::npos || digitsEnd <= kTimeDigits || fileName[0] == '0')
        return std::nullopt;
    uint64_t time = 0;
    for (size_t i = 0; i < kTimeDigits; ++i)
        time = time * 10 + static_cast<uint64_t>(fileName[i] - '0');
    // Ten digits reach 9,999,999,999, more than 32 bits hold, hence the 64-bit sum and this limit.
    if (time > UINT32_MAX)
        return std::nullopt;
    const std::optional<int> counter = PlainNumber(fileName.substr(kTimeDigits, digitsEnd - kTimeDigits));

    std::string_view rest = fileName.substr(digitsEnd);
    constexpr std::string_view kCam = "-cam";
    constexpr std::string_view kJpg = ".jpg";
    // The 2 stands for at least one camera digit and the slot letter; it makes back() and size() -
    // 1 below valid.
    if (!counter || rest.size() < kCam.size() + 2 + kJpg.size() || !EqualFoldingAscii(rest.substr(0, kCam.size()), kCam)
        || !EqualFoldingAscii(rest.substr(rest.size() - kJpg.size()), kJpg))
        return std::nullopt;
    rest = rest.substr(kCam.size(), rest.size() - kCam.size() - kJpg.size());
    // Shifts a letter of either case to upper case. Other characters are shifted too, and land
    // outside A..H, where the range check drops them.
    const char letter = static_cast<char>(FoldAscii(rest.back()) - 'a' + 'A');
    const std::optional<int> camera = PlainNumber(rest.substr(0, rest.size() - 1));
    if (letter < 'A' || letter > 'H' || !camera || *camera < 1 || *camera > 100)
        return std::nullopt;
    return ArchiveNameParts{static_cast<uint32_t>(time), *counter, *camera, letter - 'A'};
}

bool ArchiveNameLess(std::string_view a, std::string_view b)
{
    // Names of one archive share long prefixes of time digits; bytes are folded only
    // where they differ.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        // Compared unsigned, so bytes above 127 come after ASCII. Names that differ only in case
        // are neither less than the other.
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
    // readdir gives entries in no useful order, so the sort below is what makes the listing
    // ordered.
    ForEachArchiveFile(folder, cameraNumber, slotLetter, false,
                       [&](std::string_view name, int64_t) { names.emplace_back(name); });
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return ArchiveNameLess(a, b); });
    return names;
}

std::vector<ArchiveEntry> ListArchiveEntries(const std::string& folder, int cameraNumber, char slotLetter)
{
    std::vector<ArchiveEntry> entries;
    // Asking for sizes costs one fstatat per matching entry, and a file that vanishes before it is
    // left out.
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
