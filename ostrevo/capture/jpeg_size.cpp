/*
 * Finds a JPEG's width and height by stepping from segment to segment up to the frame header,
 * without decoding. Malformed or cut-off data gives nothing, so callers need a fallback.
 */
#include "ostrevo/capture/jpeg_size.h"

namespace {

constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;

// SOF0..SOF15 carry the frame header; DHT (C4), JPG (C8) and DAC (CC) share the range.
bool IsFrameHeader(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

int BigEndian16(const uint8_t* bytes)
{
    return (bytes[0] << 8) | bytes[1];
}

} // namespace

std::optional<JpegSize> ReadJpegSize(const uint8_t* data, size_t size)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != kStartOfImage)
        return std::nullopt;
    // The first segment follows the two bytes of the start marker.
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == kStartOfScan)
            return std::nullopt;
        const auto length = static_cast<size_t>(BigEndian16(data + at + 2));
        if (IsFrameHeader(marker)) {
            // length, precision, height, width
            if (length < 7 || at + 9 > size)
                return std::nullopt;
            // Height comes before width: counted from the marker's 0xFF, height is at bytes 5 and
            // 6, width at 7 and 8.
            const JpegSize found{BigEndian16(data + at + 7), BigEndian16(data + at + 5)};
            if (found.width < 1 || found.height < 1)
                return std::nullopt;
            return found;
        }
        if (length < 2)
            return std::nullopt;
        // The length counts its own two bytes but not the marker's two: from 2, a length of 16
        // leads to 20.
        at += 2 + length;
    }
    return std::nullopt;
}
