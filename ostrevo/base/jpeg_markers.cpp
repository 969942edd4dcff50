#include "ostrevo/base/jpeg_markers.h"

namespace {

size_t BigEndian16(const uint8_t* bytes)
{
    return static_cast<size_t>(bytes[0]) << 8 | bytes[1];
}

// Bytes a camera may send after the end-of-image marker: a line break or a little padding.
constexpr size_t kTrailingBytes = 8;

} // namespace

JpegSegments::JpegSegments(const uint8_t* data, size_t size) : data_(data), size_(size)
{
    if (!data_ || size_ < 4 || data_[0] != 0xFF || data_[1] != kJpegStartOfImage) {
        done_ = true;
        malformed_ = true;
    }
}

std::optional<JpegSegment> JpegSegments::Stop()
{
    done_ = true;
    malformed_ = true;
    return std::nullopt;
}

std::optional<JpegSegment> JpegSegments::Next()
{
    if (done_)
        return std::nullopt;
    // Any number of fill bytes may stand before a marker.
    while (at_ + 1 < size_ && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF)
        ++at_;
    if (at_ + 4 > size_ || data_[at_] != 0xFF)
        return Stop();
    const uint8_t marker = data_[at_ + 1];
    // Markers without a length (start and end of image, restarts) cannot stand here.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= kJpegEndOfImage))
        return Stop();
    const size_t length = BigEndian16(data_ + at_ + 2);
    if (length < 2 || length > size_ - at_ - 2)
        return Stop();
    JpegSegment segment{marker, at_, at_ + 2 + length, data_ + at_ + 4, length - 2};
    at_ = segment.end;
    if (marker == kJpegStartOfScan)
        done_ = true;
    return segment;
}

bool IsJpegFrameHeader(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<JpegFrameHeader> ReadJpegFrameHeader(const JpegSegment& segment)
{
    if (!IsJpegFrameHeader(segment.marker) || segment.bodyLength < 6)
        return std::nullopt;
    const uint8_t* body = segment.body;
    return JpegFrameHeader{segment.marker, body[0], static_cast<int>(BigEndian16(body + 3)),
                           static_cast<int>(BigEndian16(body + 1)), body[5]};
}

bool JpegEndsWhole(const uint8_t* data, size_t size)
{
    if (!data || size < 4)
        return false;
    const size_t last = size - 2; // where a marker ending the bytes starts
    for (size_t at = last > kTrailingBytes ? last - kTrailingBytes : 0; at <= last; ++at)
        if (data[at] == 0xFF && data[at + 1] == kJpegEndOfImage)
            return true;
    return false;
}
