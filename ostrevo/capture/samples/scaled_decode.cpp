#include "ostrevo/capture/samples/scaled_decode.h"

#include "ostrevo/base/frame_limits.h"

#include <algorithm>
#include <bit>
#include <csetjmp>

namespace {

constexpr size_t kScaledBytesPerPixel = 4;

bool IsScale(int denominator)
{
    return denominator == 2 || denominator == 4 || denominator == 8;
}

// The library's fatal errors jump back into this function, so it holds no object with a
// destructor; `picture.bgrx` is allocated before the jump point can be reached again.
bool ReadScaled(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                ScaledPicture& picture)
{
    jpeg_decompress_struct& cinfo = jpeg.cinfo;
    if (setjmp(jpeg.error.jump)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    if (!cinfo.mem)
        jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width != static_cast<JDIMENSION>(width) || cinfo.image_height != static_cast<JDIMENSION>(height)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    // Grey pictures come out as grey pixels, as the full decode gives them; the padding
    // byte comes out 0xFF.
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(picture.denominator);
    cinfo.dct_method = JDCT_IFAST;
    // As the full decode: colour is not smoothed between its samples.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != static_cast<JDIMENSION>(picture.width)
        || cinfo.output_height != static_cast<JDIMENSION>(picture.height) || cinfo.output_components != 4) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    constexpr JDIMENSION kRowsPerCall = 16;
    const size_t rowBytes = static_cast<size_t>(picture.width) * kScaledBytesPerPixel;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = picture.bgrx.data() + static_cast<size_t>(first + i) * rowBytes;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    // A picture cut short or corrupt comes out partly grey, which would count as motion.
    return cinfo.err->num_warnings == 0;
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
    return ReadScaled(jpeg, data, size, width, height, picture);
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
