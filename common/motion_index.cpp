/*
 * Appends motion records to hourly index files and reads them back as one sorted list. On the way
 * in, the save time picks the file name, the record is encoded with its checksum and the bytes go
 * to the end of that file. On the way out, the folder is listed, each matching name yields its
 * hour, and that hour is used to reject records that do not belong in the file. No state is held
 * between calls, so the file names and record bytes are all that ties writer and reader together.
 */
#include "common/motion_index.h"

#include "common/crc32.h"
#include "common/text_format.h"
#include "common/unique_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr uint8_t kRecordKind = 'M';
constexpr uint8_t kRecordVersion = 1;
constexpr uint8_t kMotionFlag = 0x01;
constexpr size_t kCheckedBytes = 12;
constexpr std::string_view kIndexExtension = ".motion";

void PutLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

std::string IndexSuffix(int cameraNumber, char slotLetter)
{
    return StringPrintf("-Cam%d%c", cameraNumber, slotLetter) + std::string(kIndexExtension);
}

// Repeats after short writes and interrupted calls. The count in written is valid on failure too,
// which is how AppendMotionRecord knows whether there is a partial record to remove.
bool WriteAll(int fd, const uint8_t* bytes, size_t size, size_t& written)
{
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Rounds down to a multiple of 3600: 7325 leaves a remainder of 125 and gives 7200.
uint32_t MotionIndexSpanStart(uint32_t timeValue)
{
    return timeValue - timeValue % kMotionIndexSpanSeconds;
}

std::string MotionIndexName(uint32_t spanStart, int cameraNumber, char slotLetter)
{
    return StringPrintf(".%010u", spanStart) + IndexSuffix(cameraNumber, slotLetter);
}

std::optional<uint32_t> MotionIndexSpanOf(std::string_view entryName, int cameraNumber, char slotLetter)
{
    constexpr size_t kDigits = 10;
    const std::string suffix = IndexSuffix(cameraNumber, slotLetter);
    // The exact length is checked first, so the index and substr calls that follow stay within the
    // name. For camera 3, slot B, the suffix "-Cam3B.motion" has 13 characters and the name must
    // have 24.
    if (entryName.size() != 1 + kDigits + suffix.size() || entryName[0] != '.'
        || !EqualFoldingAscii(entryName.substr(1 + kDigits), suffix))
        return std::nullopt;
    uint64_t start = 0;
    for (const char c : entryName.substr(1, kDigits)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        start = start * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can reach 9999999999, beyond 32 bits, hence the 64-bit sum and this range check.
    // A start off the hour, such as 7201, is refused because MotionIndexSpanStart cannot produce
    // it.
    if (start > UINT32_MAX || start % kMotionIndexSpanSeconds != 0)
        return std::nullopt;
    return static_cast<uint32_t>(start);
}

std::array<uint8_t, kMotionRecordBytes> EncodeMotionRecord(const MotionRecord& record)
{
    std::array<uint8_t, kMotionRecordBytes> bytes{};
    PutLe32(&bytes[0], record.timeValue);
    PutLe32(&bytes[4], record.counter);
    bytes[8] = record.level;
    bytes[9] = record.motion ? kMotionFlag : 0;
    bytes[10] = kRecordKind;
    bytes[11] = kRecordVersion;
    // The checksum covers the twelve bytes before it, so it has to be computed after they are all
    // set.
    PutLe32(&bytes[12], Crc32(std::span<const uint8_t>(bytes.data(), kCheckedBytes)));
    return bytes;
}

std::vector<MotionRecord> DecodeMotionRecords(std::span<const uint8_t> bytes, uint32_t spanStart)
{
    std::vector<MotionRecord> records;
    // Kept in 64 bits because the last span, starting at 4294965600, ends past the 32-bit range; a
    // wrapped end would reject its records.
    const uint64_t spanEnd = uint64_t(spanStart) + kMotionIndexSpanSeconds;
    records.reserve(bytes.size() / kMotionRecordBytes);
    // Steps by whole records, so a damaged one costs only itself. With 40 bytes, offsets 0 and 16
    // are decoded and the last 8 bytes are left out.
    for (size_t offset = 0; bytes.size() - offset >= kMotionRecordBytes; offset += kMotionRecordBytes) {
        const uint8_t* record = bytes.data() + offset;
        if (record[10] != kRecordKind || record[11] != kRecordVersion || (record[9] & ~kMotionFlag) != 0
            || GetLe32(record + 12) != Crc32(std::span<const uint8_t>(record, kCheckedBytes)))
            continue;
        const uint32_t timeValue = GetLe32(record);
        if (timeValue < spanStart || timeValue >= spanEnd)
            continue;
        records.push_back({timeValue, GetLe32(record + 4), record[8], (record[9] & kMotionFlag) != 0});
    }
    return records;
}

bool AppendMotionRecord(const std::string& folder, int cameraNumber, int slot, const MotionRecord& record)
{
    if (folder.empty() || slot < 0 || slot > 7)
        return false;
    const std::string path =
        folder + "/"
        + MotionIndexName(MotionIndexSpanStart(record.timeValue), cameraNumber, static_cast<char>('A' + slot));
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat status {};
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // A record cut short by an earlier full disk or crash would misalign every record after it.
    off_t whole = status.st_size - status.st_size % off_t(kMotionRecordBytes);
    // Has to come before the write, since O_APPEND puts the new record at the file's current end.
    // A length of 40 is cut to 32, the next multiple of 16 below it.
    if (whole != status.st_size && ::ftruncate(fd.Get(), whole) != 0)
        return false;
    const std::array<uint8_t, kMotionRecordBytes> bytes = EncodeMotionRecord(record);
    size_t written = 0;
    if (WriteAll(fd.Get(), bytes.data(), bytes.size(), written))
        return true;
    // Should the cut fail too, the next append cuts the rest back.
    if (written > 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd.Get(), whole);
    }
    return false;
}

std::vector<MotionRecord> ReadMotionIndexFile(const std::string& path, uint32_t spanStart)
{
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return {};
    // The buffer is sized once, so records appended after the fstat wait for the next read. The
    // cap is itself a multiple of 16 and does not split a record.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(status.st_size, kMotionIndexMaxReadBytes)));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // shortened meanwhile: what was read counts
        got += static_cast<size_t>(n);
    }
    // Only the bytes actually read are passed on, not the zero-filled rest of the buffer.
    return DecodeMotionRecords(std::span<const uint8_t>(bytes.data(), got), spanStart);
}

std::vector<uint32_t> ListMotionIndexSpans(const std::string& folder, int cameraNumber, char slotLetter)
{
    std::vector<uint32_t> spans;
    if (folder.empty())
        return spans;
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir)
        return spans;
    while (const dirent* entry = readdir(dir.get())) {
        // Skips names without a leading dot cheaply, before MotionIndexSpanOf builds a suffix
        // string to compare.
        if (entry->d_name[0] != '.')
            continue;
        if (const std::optional<uint32_t> span = MotionIndexSpanOf(entry->d_name, cameraNumber, slotLetter))
            spans.push_back(*span);
    }
    return spans;
}

std::vector<MotionRecord> ReadMotionIndex(const std::string& folder, int cameraNumber, char slotLetter)
{
    std::vector<MotionRecord> records;
    for (const uint32_t span : ListMotionIndexSpans(folder, cameraNumber, slotLetter)) {
        std::vector<MotionRecord> read =
            ReadMotionIndexFile(folder + "/" + MotionIndexName(span, cameraNumber, slotLetter), span);
        records.insert(records.end(), read.begin(), read.end());
    }
    const auto key = [](const MotionRecord& r) { return std::pair(r.timeValue, r.counter); };
    // std::unique removes only neighbouring duplicates, so equal keys must first be sorted
    // together. The stable sort keeps them in read order: if time 7200, counter 1 was read with
    // level 10 and then with level 90, level 10 stays.
    std::stable_sort(records.begin(), records.end(),
                     [&](const MotionRecord& a, const MotionRecord& b) { return key(a) < key(b); });
    records.erase(std::unique(records.begin(), records.end(),
                              [&](const MotionRecord& a, const MotionRecord& b) { return key(a) == key(b); }),
                  records.end());
    return records;
}
