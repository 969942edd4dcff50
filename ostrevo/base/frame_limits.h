#pragma once
// The largest picture the station takes from any device. A camera's stream and every
// picture in it are untrusted: a size it claims is used only within these limits, which
// bound what one frame may cost. 64 MB hold a 24-bit frame of 22 million pixels (a
// 20-megapixel camera's 5472 x 3648; 4K is 25 MB). Pure; any thread.

#include "common/checked_size.h"

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr int32_t kMaxFrameSide = 8192;
inline constexpr size_t kMaxFrameBytes = size_t{64} << 20;
// The most a network stream may send without a whole picture: far more than any picture
// within the frame limits is compressed to.
inline constexpr size_t kMaxPictureBytes = size_t{32} << 20;

// The byte count of a bottom-up frame's rows (each padded to four bytes) of this size
// and depth; nothing for an empty size, a side above kMaxFrameSide or more than
// kMaxFrameBytes.
inline std::optional<size_t> FrameBytes(int64_t width, int64_t height, int64_t bitCount)
{
    if (width < 1 || height < 1 || bitCount < 1 || width > kMaxFrameSide || height > kMaxFrameSide)
        return std::nullopt;
    const std::optional<size_t> stride = CheckedDibStride(width, bitCount);
    const std::optional<size_t> bytes = stride ? CheckedProduct({static_cast<int64_t>(*stride), height})
                                               : std::nullopt;
    if (!bytes || *bytes > kMaxFrameBytes)
        return std::nullopt;
    return bytes;
}
