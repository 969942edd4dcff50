/*
 * Mirrors a frame inside its own buffer by swapping pixels within each row or rows within the
 * frame. Both entry points return early on an incomplete frame, then drop the attached camera
 * JPEG, which would still show the unmirrored picture, and then move bytes. Row padding is never
 * touched.
 */
#include "ostrevo/pipeline/image_transforms.h"

#include "ostrevo/pipeline/frame_validity.h"

#include <algorithm>
#include <cstddef>

namespace {

template <size_t Bytes>
void ReverseRows(uint8_t* pixels, size_t stride, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* left = pixels + static_cast<size_t>(y) * stride;
        // At width 5 and 3 bytes a pixel the offsets start at 0 and 12 and meet at 6, so the
        // middle pixel stays put.
        uint8_t* right = left + static_cast<size_t>(width - 1) * Bytes;
        for (; left < right; left += Bytes, right -= Bytes)
            std::swap_ranges(left, left + Bytes, right);
    }
}

} // namespace

void MirrorLeftRight(FrameBuffer& frame)
{
    if (!IsCompleteFrame(frame))
        return;
    frame.cameraJpeg.reset();
    const BitmapInfoHeader& h = frame.header();
    const auto stride = static_cast<size_t>(frame.stride());
    uint8_t* pixels = frame.pixels.data();
    switch (h.biBitCount) {
    case 8:
        ReverseRows<1>(pixels, stride, h.biWidth, h.biHeight);
        break;
    case 16:
        ReverseRows<2>(pixels, stride, h.biWidth, h.biHeight);
        break;
    case 24:
        ReverseRows<3>(pixels, stride, h.biWidth, h.biHeight);
        break;
    default:
        ReverseRows<4>(pixels, stride, h.biWidth, h.biHeight);
        break;
    }
}

void MirrorTopBottom(FrameBuffer& frame)
{
    if (!IsCompleteFrame(frame))
        return;
    frame.cameraJpeg.reset();
    const BitmapInfoHeader& h = frame.header();
    const auto stride = static_cast<size_t>(frame.stride());
    // Pixel bytes only, without the padding that stride includes.
    const size_t rowBytes = static_cast<size_t>(h.biWidth) * (h.biBitCount / 8);
    uint8_t* pixels = frame.pixels.data();
    // Rows are exchanged byte for byte, so no row buffer is needed and the mirror
    // cannot fail halfway.
    for (int32_t y = 0; y < h.biHeight / 2; ++y) {
        uint8_t* low = pixels + static_cast<size_t>(y) * stride;
        // With 5 rows, y takes 0 and 1, pairing rows 0 and 4, then 1 and 3; row 2 stays.
        uint8_t* high = pixels + static_cast<size_t>(h.biHeight - 1 - y) * stride;
        std::swap_ranges(low, low + rowBytes, high);
    }
}
