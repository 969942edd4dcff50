#pragma once
// Reads a JPEG file back for tests: its size and its pixels as packed top-down RGB, and
// the whole file's bytes for byte-for-byte comparisons (file_bytes.h).

#include "support/file_bytes.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> rgb; // width * height * 3, row 0 at the top

    // 0x00RRGGBB of pixel (x, y from the top).
    uint32_t Pixel(int x, int y) const
    {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

namespace decoded_jpeg_detail {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// No object with a destructor lives here: the library leaves by longjmp on errors.
inline bool Decode(std::FILE* file, DecodedJpeg* out)
{
    ErrorManager error;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = ErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    out->components = cinfo.num_components;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out->rgb[static_cast<size_t>(cinfo.output_scanline) * out->width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace decoded_jpeg_detail

inline DecodedJpeg DecodeJpegFile(const std::string& path)
{
    DecodedJpeg decoded;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return decoded;
    decoded.ok = decoded_jpeg_detail::Decode(file, &decoded);
    std::fclose(file);
    return decoded;
}
