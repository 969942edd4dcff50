#pragma once
// Synthetic frames for tests of the image operations: frames of any size and depth,
// filled with one colour or random bytes, painted pixel by pixel in picture
// coordinates (y = 0 is the top row as shown), and compared pixel by pixel.

#include "ostrevo/base/frame_buffer.h"

#include <cstdint>
#include <cstring>
#include <random>

namespace test_frames {

// The stored row of picture row yFromTop.
inline int32_t StoredRow(const FrameBuffer& frame, int32_t yFromTop)
{
    return frame.header().biHeight - 1 - yFromTop;
}

inline uint8_t* PixelAt(FrameBuffer& frame, int32_t x, int32_t storedRow)
{
    return frame.pixels.data() + static_cast<size_t>(storedRow) * static_cast<size_t>(frame.stride())
           + static_cast<size_t>(x) * (frame.header().biBitCount / 8);
}

// Writes colour 0x00RRGGBB at (x, stored row) in the frame's depth: 5 bits per channel
// for 16 bits, the grey (red + green + blue) / 3 for 8 bits.
inline void SetStoredPixel(FrameBuffer& frame, int32_t x, int32_t storedRow, uint32_t rgb)
{
    const uint32_t red = (rgb >> 16) & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = rgb & 0xFF;
    uint8_t* p = PixelAt(frame, x, storedRow);
    switch (frame.header().biBitCount) {
    case 32:
        p[3] = 0;
        [[fallthrough]];
    case 24:
        p[0] = static_cast<uint8_t>(blue);
        p[1] = static_cast<uint8_t>(green);
        p[2] = static_cast<uint8_t>(red);
        break;
    case 16: {
        const uint32_t word = (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
        break;
    }
    case 8:
        p[0] = static_cast<uint8_t>((red + green + blue) / 3);
        break;
    default:
        break;
    }
}

inline void SetPixel(FrameBuffer& frame, int32_t x, int32_t yFromTop, uint32_t rgb)
{
    SetStoredPixel(frame, x, StoredRow(frame, yFromTop), rgb);
}

// Paints the picture rectangle [x0, x0 + width) x [y0, y0 + height), y from the top.
inline void FillRect(FrameBuffer& frame, int32_t x0, int32_t y0, int32_t width, int32_t height, uint32_t rgb)
{
    for (int32_t y = y0; y < y0 + height; ++y)
        for (int32_t x = x0; x < x0 + width; ++x)
            SetPixel(frame, x, y, rgb);
}

// A frame of one colour; its padding bytes are zero.
inline FrameBuffer SolidFrame(int32_t width, int32_t height, uint16_t bitCount, uint32_t rgb)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, bitCount);
    std::memset(frame.pixels.data(), 0, frame.header().biSizeImage);
    FillRect(frame, 0, 0, width, height, rgb);
    return frame;
}

// A frame whose every byte, padding included, is random.
inline FrameBuffer RandomFrame(int32_t width, int32_t height, uint16_t bitCount, std::mt19937& random)
{
    // Made without the frame limits, so that arithmetic meant for any height (the motion
    // sums' batches) can be checked beyond them.
    FrameBuffer frame;
    frame.header() = MakeBitmapHeader(width, height, bitCount);
    frame.pixels = PixelBuffer::Allocate(frame.header().biSizeImage);
    frame.size = static_cast<int32_t>(frame.header().biSizeImage);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint32_t i = 0; i < frame.header().biSizeImage; ++i)
        frame.pixels.data()[i] = static_cast<uint8_t>(byte(random));
    return frame;
}

// A copy of the frame in a buffer of its own.
inline FrameBuffer CopyFrame(const FrameBuffer& frame)
{
    FrameBuffer copy;
    copy.descriptor = frame.descriptor;
    copy.size = frame.size;
    copy.pixels = PixelBuffer::Allocate(static_cast<size_t>(frame.size));
    std::memcpy(copy.pixels.data(), frame.pixels.data(), static_cast<size_t>(frame.size));
    return copy;
}

// The B pixel bytes at (x, stored row y), as an integer, for comparing positions.
inline uint32_t StoredPixelBytes(const FrameBuffer& frame, int32_t x, int32_t storedRow)
{
    const size_t bytes = frame.header().biBitCount / 8;
    const uint8_t* p = frame.pixels.data() + static_cast<size_t>(storedRow) * static_cast<size_t>(frame.stride())
                       + static_cast<size_t>(x) * bytes;
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

} // namespace test_frames
