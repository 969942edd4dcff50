#pragma once
// The motion index: the motion level the station measured for each archive image, kept
// beside the images so the viewer can show where motion was without decoding them.
//
// Form. Each camera slot's folder holds one index file per hour of save times,
// ".<hour start>-Cam<camera><letter>.motion" (the hour start in seconds since 1970, ten
// digits): it never matches an archive listing, and the station can remove an hour's
// file once that hour's images are all gone, so no file is ever rewritten and none grows
// beyond an hour of saves. A file is a run of 16-byte records, appended one at a time
// after the image has taken its name:
//
//   bytes 0–3   save time, seconds since 1970 (little-endian), as in the image's name
//   bytes 4–7   the name's collision counter (little-endian)
//   byte  8     motion level 0..255
//   byte  9     flags: bit 0 set when the frame counted as motion; other bits 0
//   bytes 10–11 'M', 1 (the record's kind and version)
//   bytes 12–15 CRC-32 of bytes 0–11 (little-endian)
//
// Crash and full disk: a record is one write of 16 bytes; an appender that finds the
// file's length not a multiple of 16 (a write cut short) cuts it back first, and cuts
// back its own short write. A reader drops a partial last record, any record whose check
// or kind fails (a power loss can leave zeros) and any record outside its file's hour.
// An image without a record has no known level; a record whose image is gone is ignored
// by whoever joins records to a listing. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct MotionRecord {
    uint32_t timeValue = 0;
    uint32_t counter = 0;
    uint8_t level = 0;
    bool motion = false;

    bool operator==(const MotionRecord&) const = default;
};

inline constexpr size_t kMotionRecordBytes = 16;
inline constexpr uint32_t kMotionIndexSpanSeconds = 3600;
// A file larger than this is read only this far: an hour of saves at a thousand images a
// second stays below it.
inline constexpr int64_t kMotionIndexMaxReadBytes = 64 << 20;

// The start of the hour that holds the save time.
uint32_t MotionIndexSpanStart(uint32_t timeValue);

// ".<span start>-Cam<camera><letter>.motion".
std::string MotionIndexName(uint32_t spanStart, int cameraNumber, char slotLetter);

// The span start of an index file name of this camera slot (letters of any case);
// nothing for any other name.
std::optional<uint32_t> MotionIndexSpanOf(std::string_view entryName, int cameraNumber, char slotLetter);

std::array<uint8_t, kMotionRecordBytes> EncodeMotionRecord(const MotionRecord& record);

// The whole, intact records of an index file's bytes that lie in its span, in file order.
std::vector<MotionRecord> DecodeMotionRecords(std::span<const uint8_t> bytes, uint32_t spanStart);

// Appends the record to its hour's index file in the folder, creating the file; false
// when it could not be written whole (nothing of it is then left in the file).
bool AppendMotionRecord(const std::string& folder, int cameraNumber, int slot, const MotionRecord& record);

// The records of one index file (none when it is missing, not a regular file or unreadable).
std::vector<MotionRecord> ReadMotionIndexFile(const std::string& path, uint32_t spanStart);

// The span starts of the slot's index files in the folder, unsorted.
std::vector<uint32_t> ListMotionIndexSpans(const std::string& folder, int cameraNumber, char slotLetter);

// Every record of the slot's index files in the folder, sorted by time and counter, one
// per image (the first one read wins).
std::vector<MotionRecord> ReadMotionIndex(const std::string& folder, int cameraNumber, char slotLetter);
