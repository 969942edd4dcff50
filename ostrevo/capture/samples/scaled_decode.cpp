#include "ostrevo/capture/samples/scaled_decode.h"

#include "ostrevo/base/frame_limits.h"
#include "ostrevo/capture/samples/scaled_jpeg_read.h"

#include <algorithm>
#include <bit>

namespace {

constexpr size_t kScaledBytesPerPixel = 4;

bool IsScale(int denominator)
{
    return denominator == 2 || denominator == 4 || denominator == 8;
}

// sums[i] += bytes[i] for i < count. The loop over a fixed sixteen bytes, with nothing
// shared between the two arrays, is one the compiler vectorises at the usual optimisation.
void AddBytes(const uint8_t* __restrict bytes, uint16_t* __restrict sums, size_t count)
{
    constexpr size_t kChunk = 16;
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk)
        for (size_t k = 0; k < kChunk; ++k)
            sums[i + k] = static_cast<uint16_t>(sums[i + k] + bytes[i + k]);
    for (; i < count; ++i)
        sums[i] = static_cast<uint16_t>(sums[i] + bytes[i]);
}

} // namespace

int32_t ScaledSide(int32_t pixels, int denominator)
{
    return (pixels + denominator - 1) / denominator;
}

int ScaleCovering(int32_t width, int32_t height, PictureArea area)
{
    if (area.Empty() || width < 1 || height < 1)
        return 1;
    for (const int denominator : {8, 4, 2})
        if (ScaledSide(width, denominator) >= area.width && ScaledSide(height, denominator) >= area.height)
            return denominator;
    return 1;
}

bool DecodeScaled(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                  int denominator, ScaledPicture& picture)
{
    // The frame limits bound the scaled picture as they bound a full decode.
    if (!data || size == 0 || !IsScale(denominator) || !FrameBytes(width, height, 32))
        return false;
    picture.denominator = denominator;
    picture.width = ScaledSide(width, denominator);
    picture.height = ScaledSide(height, denominator);
    picture.bgrx = PixelBuffer::Allocate(picture.Bytes());
    if (!picture.bgrx)
        return false;
    // Grey pictures come out as grey pixels, as the full decode gives them; the padding
    // byte comes out 0xFF.
    const ScaledJpegRead read{denominator, JCS_EXT_BGRX, static_cast<int>(kScaledBytesPerPixel), JDCT_IFAST,
                              picture.width, picture.height, picture.bgrx.data()};
    return ReadScaledJpeg(jpeg, data, size, width, height, read);
}

EighthScalePicture BlocksOf(const ScaledPicture& picture, int32_t width, int32_t height)
{
    EighthScalePicture blocks;
    const int32_t side = IsScale(picture.denominator) ? kJpegBlockSide / picture.denominator : 0;
    if (side == 0 || width < 1 || height < 1 || picture.width != ScaledSide(width, picture.denominator)
        || picture.height != ScaledSide(height, picture.denominator) || !picture.Whole())
        return blocks;
    blocks.width = width;
    blocks.height = height;
    blocks.blocksAcross = ScaledSide(width, kJpegBlockSide);
    blocks.blocksDown = ScaledSide(height, kJpegBlockSide);
    blocks.bgr.resize(static_cast<size_t>(blocks.blocksAcross) * static_cast<size_t>(blocks.blocksDown) * 3);
    // Each block row's pixel rows are first added up column by column, over whole byte rows
    // the compiler vectorises (a block has at most 8 rows of at most 255), then across each
    // block's columns.
    const size_t rowBytes = static_cast<size_t>(picture.width) * kScaledBytesPerPixel;
    std::vector<uint16_t> columns(rowBytes);
    const auto wholeCount = static_cast<uint32_t>(side * side);
    const int wholeShift = std::countr_zero(wholeCount);
    for (int32_t by = 0; by < blocks.blocksDown; ++by) {
        const int32_t top = by * side;
        const int32_t bottom = std::min(top + side, picture.height);
        std::fill(columns.begin(), columns.end(), uint16_t{0});
        for (int32_t y = top; y < bottom; ++y)
            AddBytes(picture.bgrx.data() + static_cast<size_t>(y) * rowBytes, columns.data(), rowBytes);
        uint8_t* block = blocks.bgr.data() + static_cast<size_t>(by) * static_cast<size_t>(blocks.blocksAcross) * 3;
        for (int32_t bx = 0; bx < blocks.blocksAcross; ++bx, block += 3) {
            const int32_t left = bx * side;
            const int32_t right = std::min(left + side, picture.width);
            uint32_t sums[3] = {0, 0, 0};
            for (int32_t x = left; x < right; ++x) {
                const uint16_t* column = columns.data() + static_cast<size_t>(x) * kScaledBytesPerPixel;
                sums[0] += column[0];
                sums[1] += column[1];
                sums[2] += column[2];
            }
            const auto count = static_cast<uint32_t>((bottom - top) * (right - left));
            // A whole block's count is a power of two: a shift instead of a division.
            if (count == wholeCount) {
                for (int c = 0; c < 3; ++c)
                    block[c] = static_cast<uint8_t>((sums[c] + wholeCount / 2) >> wholeShift);
            } else {
                for (int c = 0; c < 3; ++c)
                    block[c] = static_cast<uint8_t>((sums[c] + count / 2) / count);
            }
        }
    }
    return blocks;
}
