#pragma once
// Where a camera slot's archive files live, how they are named and listed. Both
// programs use it: the station's saver names files, its keeper counts and deletes them,
// the viewer lists and plays them. Every listing is sorted by name with ASCII letters
// folded to one case, which with these names is oldest first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "<folder>/<time><counter>-Cam<camera><letter>.jpg". A folder stored with its trailing
// "/" gives "//", which the file system reads as one separator.
std::string ArchiveFileName(const std::string& folder, uint32_t timeValue, int counter, int cameraNumber, int slot);

// "<folder>/*-Cam<camera><letter>.jpg", the pattern a listing matches.
std::string ArchivePattern(const std::string& folder, int cameraNumber, char slotLetter);

// Whether a file name matches the pattern's file part, letters compared without case.
bool MatchesArchiveFile(std::string_view fileName, int cameraNumber, char slotLetter);

// What the name of an archive file the station wrote says about it.
struct ArchiveNameParts {
    uint32_t timeValue = 0; // seconds since 1970
    int counter = 0;
    int cameraNumber = 0;
    int slot = 0; // 0..7
};

// The parts of a name the station writes: ten time digits (2001 to 2286), the counter
// without leading zeros, "-Cam", the camera number 1..100 without leading zeros, the
// slot letter A..H and ".jpg" (letters of any case, as the listing takes them). Any
// other name gives nothing: a file the station did not write.
std::optional<ArchiveNameParts> ParseArchiveFileName(std::string_view fileName);

// The listing order: bytes compared with ASCII letters folded to lower case.
bool ArchiveNameLess(std::string_view a, std::string_view b);

struct ArchiveEntry {
    std::string name;
    int64_t sizeBytes = 0;
};

// The names of the slot's archive files, sorted; folders are skipped; a folder that is
// missing or cannot be read lists empty, and so does an empty folder name (a slot that
// does not archive).
std::vector<std::string> ListArchiveNames(const std::string& folder, int cameraNumber, char slotLetter);

// The same listing with each file's size.
std::vector<ArchiveEntry> ListArchiveEntries(const std::string& folder, int cameraNumber, char slotLetter);

// The path of a listed file: folder, one "/", name.
std::string ArchiveEntryPath(const std::string& folder, const std::string& name);
