#include "ostrevo/capture/samples/eighth_scale_decode.h"

#include "ostrevo/base/frame_limits.h"

#include <algorithm>
#include <csetjmp>

namespace {

int32_t BlocksFor(int32_t pixels)
{
    return (pixels + kJpegBlockSide - 1) / kJpegBlockSide;
}

// The library's fatal errors jump back into this function, so it holds no object with a
// destructor; `picture.bgr` is sized before the jump point can be reached again.
bool ReadBlocks(JpegDecompressor& jpeg, const uint8_t* data, size_t size, EighthScalePicture& picture)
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
    if (cinfo.image_width != static_cast<JDIMENSION>(picture.width)
        || cinfo.image_height != static_cast<JDIMENSION>(picture.height)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    // Grey pictures come out as grey BGR, as the full decode gives them.
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.scale_num = 1;
    cinfo.scale_denom = kJpegBlockSide;
    // Colour blocks then cover the same 8 x 8 pixels as the brightness blocks, with
    // nothing between them to smooth.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != static_cast<JDIMENSION>(picture.blocksAcross)
        || cinfo.output_height != static_cast<JDIMENSION>(picture.blocksDown) || cinfo.output_components != 3) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    constexpr JDIMENSION kRowsPerCall = 16;
    const size_t rowBytes = static_cast<size_t>(picture.blocksAcross) * 3;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = picture.bgr.data() + static_cast<size_t>(first + i) * rowBytes;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    // A picture cut short or corrupt comes out partly grey, which would count as motion.
    return cinfo.err->num_warnings == 0;
}

} // namespace

bool DecodeEighthScale(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                       EighthScalePicture& picture)
{
    // The frame limits bound the blocks as they bound a full decode.
    if (!data || size == 0 || !FrameBytes(width, height, 24))
        return false;
    picture.width = width;
    picture.height = height;
    picture.blocksAcross = BlocksFor(width);
    picture.blocksDown = BlocksFor(height);
    picture.bgr.resize(static_cast<size_t>(picture.blocksAcross) * static_cast<size_t>(picture.blocksDown) * 3);
    return ReadBlocks(jpeg, data, size, picture);
}
