/*
 * Decodes one JPEG at a reduced scale straight into the caller's pixels, reusing the decompressor
 * from picture to picture. The size is checked twice, in full after the header and scaled after
 * the start, before a row is written. Each early way out aborts the picture, which leaves the
 * decompressor usable.
 */
#include "ostrevo/capture/samples/scaled_jpeg_read.h"

#include <algorithm>
#include <csetjmp>

// The library's fatal errors jump back into this function, so it holds no object with a
// destructor; the caller owns the pixels.
bool ReadScaledJpeg(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                    const ScaledJpegRead& read)
{
    jpeg_decompress_struct& cinfo = jpeg.cinfo;
    if (setjmp(jpeg.error.jump)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    // Created once, at its first picture; a failure here already has the jump above to return to.
    if (!cinfo.mem)
        jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width != static_cast<JDIMENSION>(width) || cinfo.image_height != static_cast<JDIMENSION>(height)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    // Reading the header sets defaults for these fields, and starting the decode works out the
    // output size from them, so they are set between the two calls.
    cinfo.out_color_space = read.colorSpace;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(read.denominator);
    cinfo.dct_method = read.dctMethod;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    // The row pointers below are computed from the caller's size; a larger picture would be
    // written past the end of its memory.
    if (cinfo.output_width != static_cast<JDIMENSION>(read.outputWidth)
        || cinfo.output_height != static_cast<JDIMENSION>(read.outputHeight)
        || cinfo.output_components != read.components) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    constexpr JDIMENSION kRowsPerCall = 16;
    const size_t rowBytes = static_cast<size_t>(read.outputWidth) * static_cast<size_t>(read.components);
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        // The library may deliver fewer rows than asked for, so each turn starts again from
        // output_scanline.
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = read.pixels + static_cast<size_t>(first + i) * rowBytes;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    // A picture cut short or corrupt comes out partly grey, which would count as motion.
    return cinfo.err->num_warnings == 0;
}
