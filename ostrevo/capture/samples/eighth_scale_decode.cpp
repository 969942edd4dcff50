#include "ostrevo/capture/samples/eighth_scale_decode.h"

#include "ostrevo/base/frame_limits.h"
#include "ostrevo/capture/samples/scaled_jpeg_read.h"

namespace {

int32_t BlocksFor(int32_t pixels)
{
    return (pixels + kJpegBlockSide - 1) / kJpegBlockSide;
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
    // Colour blocks then cover the same 8 x 8 pixels as the brightness blocks. Grey
    // pictures come out as grey BGR, as the full decode gives them.
    const ScaledJpegRead read{kJpegBlockSide, JCS_EXT_BGR, 3, JDCT_ISLOW, picture.blocksAcross, picture.blocksDown,
                              picture.bgr.data()};
    return ReadScaledJpeg(jpeg, data, size, width, height, read);
}
