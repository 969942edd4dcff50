// libFuzzer target for the viewer's reader of the station's motion index files
// (common/motion_index.h): the first four bytes choose the file's hour, the rest are the
// file's bytes. Every record read lies in that hour, there are never more records than
// whole 16-byte blocks, and each one encodes back to a block that reads as itself.

#include "common/motion_index.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t hour = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const uint32_t span = MotionIndexSpanStart(hour);
    const std::span<const uint8_t> bytes(data + 4, size - 4);
    const std::vector<MotionRecord> records = DecodeMotionRecords(bytes, span);
    if (records.size() > bytes.size() / kMotionRecordBytes)
        std::abort();
    for (const MotionRecord& record : records) {
        if (record.timeValue < span || uint64_t(record.timeValue) >= uint64_t(span) + kMotionIndexSpanSeconds)
            std::abort();
        const auto encoded = EncodeMotionRecord(record);
        const std::vector<MotionRecord> again = DecodeMotionRecords(encoded, span);
        if (again.size() != 1 || !(again[0] == record))
            std::abort();
    }
    return 0;
}
