#include "ostrevo/pipeline/image_transforms.h"

#include "ostrevo/base/frame_limits.h"
#include "ostrevo/pipeline/frame_validity.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Square blocks of pixels small enough that a block of source rows and a block of
// result rows stay in the first-level cache while they are transposed.
constexpr int32_t kTilePixels = 16;

// Copies `count` pixels down a source column into a result row run that advances by
// one pixel per source row, forwards or backwards.
template <size_t Bytes, bool Forward>
void CopyColumn(const uint8_t* in, size_t sourceStride, uint8_t* out, int32_t count)
{
    constexpr ptrdiff_t step = Forward ? static_cast<ptrdiff_t>(Bytes) : -static_cast<ptrdiff_t>(Bytes);
    for (int32_t r = 0; r < count; ++r, in += sourceStride, out += step)
        std::memcpy(out, in, Bytes);
}

// A whole tile's column of three-byte pixels, each moved as one four-byte load and
// store. The extra byte stored lands on the run's next pixel, which is stored after it
// (going backwards the store starts one byte early, so the extra byte is the one below
// the pixel). The run's last pixel is copied exactly, so nothing outside the run is
// written; the caller keeps the source column off the row's last pixel, whose fourth
// byte could lie past the buffer.
template <bool Forward>
void CopyTileColumnWide3(const uint8_t* in, size_t sourceStride, uint8_t* out)
{
#pragma GCC unroll 16
    for (int32_t r = 0; r < kTilePixels - 1; ++r) {
        uint32_t pixel;
        std::memcpy(&pixel, in + static_cast<size_t>(r) * sourceStride, 4);
        if constexpr (Forward) {
            std::memcpy(out + 3 * r, &pixel, 4);
        } else {
            pixel <<= 8;
            std::memcpy(out - 3 * r - 1, &pixel, 4);
        }
    }
    constexpr ptrdiff_t last = Forward ? 3 * (kTilePixels - 1) : -3 * (kTilePixels - 1);
    std::memcpy(out + last, in + static_cast<size_t>(kTilePixels - 1) * sourceStride, 3);
}

// Copies source pixel (x, y) to result stored row (RowReversed ? width - 1 - x : x) at
// result x (Forward ? y : height - 1 - y), tile by tile. Within a tile each source
// column becomes one contiguous run of a result row. A clockwise quarter turn is
// <true, true>, a counter-clockwise one <false, false>; the other two are a quarter
// turn followed by one mirror.
template <size_t Bytes, bool RowReversed, bool Forward>
void TurnQuarter(const uint8_t* source, size_t sourceStride, uint8_t* result, size_t resultStride, int32_t width,
                 int32_t height)
{
    for (int32_t y0 = 0; y0 < height; y0 += kTilePixels) {
        const int32_t rows = std::min(kTilePixels, height - y0);
        const int32_t resultX = Forward ? y0 : height - 1 - y0;
        for (int32_t x0 = 0; x0 < width; x0 += kTilePixels) {
            const int32_t x1 = std::min(width, x0 + kTilePixels);
            for (int32_t x = x0; x < x1; ++x) {
                const uint8_t* in = source + static_cast<size_t>(y0) * sourceStride + static_cast<size_t>(x) * Bytes;
                const int32_t resultRow = RowReversed ? width - 1 - x : x;
                uint8_t* out = result + static_cast<size_t>(resultRow) * resultStride + static_cast<size_t>(resultX) * Bytes;
                if constexpr (Bytes == 3) {
                    if (rows == kTilePixels && x + 1 < width) {
                        CopyTileColumnWide3<Forward>(in, sourceStride, out);
                        continue;
                    }
                }
                CopyColumn<Bytes, Forward>(in, sourceStride, out, rows);
            }
        }
    }
}

template <size_t Bytes>
void TurnQuarter(const uint8_t* source, size_t sourceStride, uint8_t* result, size_t resultStride, int32_t width,
                 int32_t height, bool rowReversed, bool forward)
{
    if (rowReversed && forward)
        TurnQuarter<Bytes, true, true>(source, sourceStride, result, resultStride, width, height);
    else if (rowReversed)
        TurnQuarter<Bytes, true, false>(source, sourceStride, result, resultStride, width, height);
    else if (forward)
        TurnQuarter<Bytes, false, true>(source, sourceStride, result, resultStride, width, height);
    else
        TurnQuarter<Bytes, false, false>(source, sourceStride, result, resultStride, width, height);
}

void TurnQuarter(uint16_t bitCount, const uint8_t* source, size_t sourceStride, uint8_t* result, size_t resultStride,
                 int32_t width, int32_t height, bool rowReversed, bool forward)
{
    switch (bitCount) {
    case 8:
        TurnQuarter<1>(source, sourceStride, result, resultStride, width, height, rowReversed, forward);
        break;
    case 16:
        TurnQuarter<2>(source, sourceStride, result, resultStride, width, height, rowReversed, forward);
        break;
    case 24:
        TurnQuarter<3>(source, sourceStride, result, resultStride, width, height, rowReversed, forward);
        break;
    default:
        TurnQuarter<4>(source, sourceStride, result, resultStride, width, height, rowReversed, forward);
        break;
    }
}

// The quarter turn into a new pooled buffer; false, with the frame unchanged, when the
// buffer cannot be had.
bool TurnQuarterInto(FrameBuffer& frame, bool rowReversed, bool forward)
{
    const BitmapInfoHeader source = frame.header();
    BitmapInfoHeader turned = source;
    turned.biWidth = source.biHeight;
    turned.biHeight = source.biWidth;
    const std::optional<size_t> bytes = FrameBytes(turned.biWidth, turned.biHeight, turned.biBitCount);
    if (!bytes)
        return false;
    const size_t resultBytes = *bytes;
    const size_t resultStride = resultBytes / static_cast<size_t>(turned.biHeight);
    PixelBuffer result = PixelBuffer::Allocate(resultBytes);
    if (!result)
        return false;

    TurnQuarter(source.biBitCount, frame.pixels.data(), static_cast<size_t>(frame.stride()), result.data(), resultStride,
                source.biWidth, source.biHeight, rowReversed, forward);
    // Padding bytes are zeroed so no stale bytes of a recycled buffer travel on.
    const size_t rowBytes = static_cast<size_t>(turned.biWidth) * (turned.biBitCount / 8);
    if (rowBytes < resultStride)
        for (int32_t y = 0; y < turned.biHeight; ++y)
            std::memset(result.data() + static_cast<size_t>(y) * resultStride + rowBytes, 0, resultStride - rowBytes);

    turned.biSizeImage = static_cast<uint32_t>(resultBytes);
    frame.header() = turned;
    frame.pixels = std::move(result);
    frame.size = static_cast<int32_t>(resultBytes);
    frame.cameraJpeg.reset();
    return true;
}

} // namespace

void Rotate(FrameBuffer& frame, int degrees)
{
    if (degrees == 90 || degrees == 180 || degrees == 270)
        OrientFrame(frame, degrees, false, false);
}

void OrientFrame(FrameBuffer& frame, int degrees, bool mirrorLeftRight, bool mirrorTopBottom)
{
    if (!IsCompleteFrame(frame))
        return;
    // A half turn is both mirrors, and three quarters are a quarter turn with both
    // mirrors, so every combination is a quarter turn or none, with or without each
    // mirror.
    bool leftRight = mirrorLeftRight;
    bool topBottom = mirrorTopBottom;
    bool quarter = false;
    if (degrees == 90 || degrees == 270) {
        quarter = true;
        if (degrees == 270) {
            leftRight = !leftRight;
            topBottom = !topBottom;
        }
    } else if (degrees == 180) {
        leftRight = !leftRight;
        topBottom = !topBottom;
    }

    // After a clockwise quarter turn the left-right mirror runs the result rows the
    // other way and the top-bottom mirror reverses their order.
    if (quarter && TurnQuarterInto(frame, !topBottom, !leftRight))
        return;
    if (quarter) {
        // Without the turn's buffer the frame stays unturned; the mirrors still apply.
        leftRight = mirrorLeftRight;
        topBottom = mirrorTopBottom;
    }
    if (leftRight)
        MirrorLeftRight(frame);
    if (topBottom)
        MirrorTopBottom(frame);
}
