#pragma once
// Writes JPEG files for tests straight through libjpeg (colour, grey and CMYK, with
// chosen pixels, and colour ones in the forms cameras send) and damages files in the ways archives meet: truncation, a patched
// frame size, a duplicated frame header after the image data.

#include "common/jpeg_common.h"
#include "support/file_bytes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

enum class TestJpegKind { Rgb, Grey, Cmyk };

// Pixel colour (red, green, blue) at column x, row y (row 0 on top).
using TestPixelFn = std::function<std::array<uint8_t, 3>(int x, int y)>;

// How a picture is encoded: the library's defaults unless told otherwise.
struct TestJpegForm {
    int quality = 95;
    int lumaVertical = 2; // the luma's vertical sampling: 1 samples the colour 2 x 1
    bool progressive = false;
    bool jfifHeader = true;
    bool commentAndApplicationSegments = false; // as cameras add after the header
};

namespace test_jpeg_detail {

// Only trivially destructible locals here: the error routine jumps back into this frame.
inline bool Compress(FILE* file, const uint8_t* samples, int width, int height, int components, J_COLOR_SPACE space,
                     const TestJpegForm& form)
{
    JpegErrorManager error{};
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, form.quality, TRUE);
    if (components == 3)
        cinfo.comp_info[0].v_samp_factor = form.lumaVertical;
    cinfo.write_JFIF_header = form.jfifHeader ? TRUE : FALSE;
    if (form.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (form.commentAndApplicationSegments) {
        const char comment[] = "camera 7";
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), sizeof comment - 1);
        const char application[] = "Exif\0\0not really";
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(application), sizeof application - 1);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples) + static_cast<size_t>(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace test_jpeg_detail

inline bool WriteTestJpeg(const std::string& path, int width, int height, const TestPixelFn& pixel,
                          const TestJpegForm& form, TestJpegKind kind = TestJpegKind::Rgb)
{
    const int components = kind == TestJpegKind::Rgb ? 3 : kind == TestJpegKind::Grey ? 1 : 4;
    std::vector<uint8_t> samples(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            uint8_t* out = &samples[(static_cast<size_t>(y) * width + x) * components];
            if (kind == TestJpegKind::Rgb) {
                out[0] = rgb[0];
                out[1] = rgb[1];
                out[2] = rgb[2];
            } else if (kind == TestJpegKind::Grey) {
                out[0] = rgb[0];
            } else {
                out[0] = static_cast<uint8_t>(255 - rgb[0]);
                out[1] = static_cast<uint8_t>(255 - rgb[1]);
                out[2] = static_cast<uint8_t>(255 - rgb[2]);
                out[3] = 0;
            }
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const J_COLOR_SPACE space = kind == TestJpegKind::Rgb ? JCS_RGB : kind == TestJpegKind::Grey ? JCS_GRAYSCALE : JCS_CMYK;
    const bool written = test_jpeg_detail::Compress(file, samples.data(), width, height, components, space, form);
    return std::fclose(file) == 0 && written;
}

inline bool WriteTestJpeg(const std::string& path, int width, int height, const TestPixelFn& pixel, int quality = 95,
                          TestJpegKind kind = TestJpegKind::Rgb)
{
    return WriteTestJpeg(path, width, height, pixel, TestJpegForm{.quality = quality}, kind);
}

// One colour everywhere.
inline bool WriteSolidJpeg(const std::string& path, int width, int height, std::array<uint8_t, 3> rgb)
{
    return WriteTestJpeg(path, width, height, [rgb](int, int) { return rgb; });
}

// The offset of the first baseline or progressive frame header (FF C0 / FF C2), or 0.
inline size_t FindFrameHeader(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2))
            return i;
    return 0;
}

// Rewrites the frame header's declared size (the data stay those of the real image).
inline bool PatchFrameSize(std::vector<uint8_t>& bytes, int width, int height)
{
    const size_t sof = FindFrameHeader(bytes);
    if (sof == 0)
        return false;
    bytes[sof + 5] = static_cast<uint8_t>(height >> 8);
    bytes[sof + 6] = static_cast<uint8_t>(height);
    bytes[sof + 7] = static_cast<uint8_t>(width >> 8);
    bytes[sof + 8] = static_cast<uint8_t>(width);
    return true;
}

// Replaces the final end-of-image marker by a second copy of the frame header and the
// marker: the image data decode, then the library stops with a fatal error.
inline bool AppendDuplicateFrameHeader(std::vector<uint8_t>& bytes)
{
    const size_t sof = FindFrameHeader(bytes);
    if (sof == 0 || bytes.size() < 2)
        return false;
    const size_t length = (static_cast<size_t>(bytes[sof + 2]) << 8 | bytes[sof + 3]) + 2;
    const std::vector<uint8_t> header(bytes.begin() + static_cast<std::ptrdiff_t>(sof),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(sof + length));
    bytes.resize(bytes.size() - 2);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return true;
}
