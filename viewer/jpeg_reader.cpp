#include "viewer/jpeg_reader.h"

#include "common/bitmap_info.h"
#include "common/jpeg_common.h"
#include "common/unique_handles.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Everything one decode owns. It lives outside the guarded section, so a jump back from
// the library's fatal-error routine never skips a destructor.
struct DecodeState {
    DecodeState(PixelLayout layoutIn, UniqueFile fileIn) : layout(layoutIn), file(std::move(fileIn)) {}
    DecodeState(const DecodeState&) = delete;
    DecodeState& operator=(const DecodeState&) = delete;

    PixelLayout layout;
    UniqueFile file;
    JpegDecompressor decompressor;
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    DecodedImage image;
};

// Libjpeg-turbo converts grey and colour images straight into the requested byte order,
// which gives the same bytes as decoding to RGB and exchanging red and blue afterwards.
void ChooseOutputColours(DecodeState& s)
{
    switch (s.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        s.cinfo.out_color_space = s.layout == PixelLayout::PaddedBgr ? JCS_EXT_BGR : JCS_RGB;
        break;
    default: // CMYK and the like keep their components; they are not shown
        break;
    }
}

int32_t StrideFor(PixelLayout layout, int32_t width)
{
    return layout == PixelLayout::PaddedBgr ? DibStride(width, 24) : width * 3;
}

bool AllocatePixels(DecodeState& s, int64_t sizeBytes)
{
    try {
        s.image.pixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(sizeBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    s.image.sizeBytes = sizeBytes;
    return true;
}

void ReadAllRows(DecodeState& s)
{
    constexpr int kRowsPerCall = 16;
    const int32_t stride = s.image.strideBytes;
    const int32_t rowBytes = s.image.width * 3;
    uint8_t* const block = s.image.pixels.get();
    JSAMPROW rows[kRowsPerCall];
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const JDIMENSION first = s.cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, s.cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = block + static_cast<size_t>(first + i) * static_cast<size_t>(stride);
            // the padding is never painted, but a block is never left partly undefined
            std::memset(rows[i] + rowBytes, 0, static_cast<size_t>(stride - rowBytes));
        }
        jpeg_read_scanlines(&s.cinfo, rows, count);
    }
}

// The library calls. JpegErrorExit jumps back into this frame, so it holds no object
// with a destructor; everything owned lives in the state.
void DecodeGuarded(DecodeState& s)
{
    if (setjmp(s.decompressor.error.jump)) {
        s.image.pixels.reset();
        s.image.sizeBytes = 0;
        s.image.status = JpegLoadStatus::Unreadable;
        return;
    }
    jpeg_create_decompress(&s.cinfo);
    jpeg_stdio_src(&s.cinfo, s.file.get());
    jpeg_read_header(&s.cinfo, TRUE);
    ChooseOutputColours(s);
    jpeg_calc_output_dimensions(&s.cinfo);

    const auto width = static_cast<int32_t>(s.cinfo.output_width);
    const auto height = static_cast<int32_t>(s.cinfo.output_height);
    const int32_t stride = StrideFor(s.layout, width);
    const int64_t sizeBytes = int64_t{stride} * height;
    if (sizeBytes > kMaxDecodedBytes)
        return; // refused before the library allocates anything for the whole image
    if (s.cinfo.output_components != 3) {
        // Neither grey nor colour (CMYK): report the size, show no pixels.
        s.image.width = width;
        s.image.height = height;
        return;
    }
    jpeg_start_decompress(&s.cinfo);
    if (!AllocatePixels(s, sizeBytes)) {
        s.image.status = JpegLoadStatus::OutOfMemory;
        return;
    }
    s.image.width = width;
    s.image.height = height;
    s.image.strideBytes = stride;
    ReadAllRows(s);
    jpeg_finish_decompress(&s.cinfo);
    s.image.status = JpegLoadStatus::Loaded;
}

} // namespace

DecodedImage LoadJpegFile(const std::string& path, PixelLayout layout)
{
    UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    DecodeState state(layout, std::move(file));
    DecodeGuarded(state);
    return std::move(state.image);
}

std::unique_ptr<uint8_t[]> PadRowsToFourBytes(const uint8_t* packed, int32_t width, int32_t height)
{
    const auto rowBytes = static_cast<size_t>(width) * 3;
    const auto stride = static_cast<size_t>(DibStride(width, 24));
    auto padded = std::make_unique<uint8_t[]>(stride * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(padded.get() + static_cast<size_t>(row) * stride, packed + static_cast<size_t>(row) * rowBytes, rowBytes);
    return padded;
}
