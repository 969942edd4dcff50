#pragma once
// The image descriptor both programs use for their frames and pictures: the 40-byte
// device-independent bitmap header followed by one colour slot (44 bytes in all).
// Rows are bottom-up and padded to four bytes.

#include "common/checked_size.h"

#include <cstdint>

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
static_assert(sizeof(RgbQuad) == 4);

struct BitmapInfo {
    BitmapInfoHeader bmiHeader;
    RgbQuad bmiColors[1];
};
static_assert(sizeof(BitmapInfo) == 44);

// Bytes per stored row of a bitmap: every row is padded to a multiple of four bytes.
constexpr int32_t DibStride(int32_t width, int32_t bitCount)
{
    return static_cast<int32_t>((static_cast<int64_t>(width) * bitCount + 31) / 32 * 4);
}

// A header for an uncompressed bottom-up bitmap of the given size and depth; its
// biSizeImage is 0 when the rows' byte count does not fit the field.
inline BitmapInfoHeader MakeBitmapHeader(int32_t width, int32_t height, uint16_t bitCount)
{
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = bitCount;
    const std::optional<size_t> stride = CheckedDibStride(width, bitCount);
    const std::optional<size_t> bytes = stride ? CheckedProduct({static_cast<int64_t>(*stride), height}) : std::nullopt;
    h.biSizeImage = bytes && *bytes <= UINT32_MAX ? static_cast<uint32_t>(*bytes) : 0;
    return h;
}
