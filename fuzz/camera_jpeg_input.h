#pragma once
// The camera-JPEG fuzz input, read by its target and written by the seed generator: the
// slot's quality (one byte, so that values outside 1..100 come too), the picture's width
// and height (two bytes each, big-endian), then the camera's JPEG.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace camera_jpeg_input {

inline constexpr size_t kHeaderSize = 5;

struct Input {
    int quality = 0;
    int width = 0;
    int height = 0;
    std::span<const uint8_t> jpeg;
};

// The input's meaning; false when it is shorter than the header.
inline bool Read(std::span<const uint8_t> bytes, Input& input)
{
    if (bytes.size() < kHeaderSize)
        return false;
    input.quality = bytes[0];
    input.width = bytes[1] << 8 | bytes[2];
    input.height = bytes[3] << 8 | bytes[4];
    input.jpeg = bytes.subspan(kHeaderSize);
    return true;
}

inline std::vector<uint8_t> Write(uint8_t quality, uint16_t width, uint16_t height, std::span<const uint8_t> jpeg)
{
    std::vector<uint8_t> bytes{quality, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                               static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    return bytes;
}

} // namespace camera_jpeg_input
