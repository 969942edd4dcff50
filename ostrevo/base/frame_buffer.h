#pragma once
// One captured image, passed by ownership from the capture device to the image worker
// and on to a slot's view. Rows are bottom-up and padded to four bytes; depths are
// 8 (grey index), 16 (5-5-5), 24 (B, G, R) and 32 (B, G, R, x) bits.

#include "common/bitmap_info.h"
#include "ostrevo/base/eighth_scale_picture.h"
#include "ostrevo/base/pixel_buffer.h"
#include "ostrevo/base/scaled_picture.h"

#include <cstdint>
#include <memory>
#include <vector>

struct FrameBuffer {
    PixelBuffer pixels;
    int32_t size = 0; // byte count of the pixel rows as delivered
    BitmapInfo descriptor{};
    // The camera's own JPEG the pixels were decoded from, while they are still exactly
    // its picture: a save may store it instead of encoding the pixels again. Whatever
    // changes the pixels drops it.
    std::shared_ptr<const std::vector<uint8_t>> cameraJpeg;
    // A frame grabbed only to be measured and stored as it came has no pixels: its
    // camera's JPEG, its header's size and this 1/8-scale picture to measure motion on.
    std::shared_ptr<const EighthScalePicture> eighthScale;
    // Such a frame shown in a pane smaller than the picture also carries the picture
    // decoded at a scale that covers the pane, which the pane shows instead of pixels.
    std::shared_ptr<const ScaledPicture> shown;

    bool HasPixels() const { return static_cast<bool>(pixels); }
    bool IsMeasuredOnly() const { return !pixels && cameraJpeg && eighthScale; }
    const BitmapInfoHeader& header() const { return descriptor.bmiHeader; }
    BitmapInfoHeader& header() { return descriptor.bmiHeader; }
    int32_t stride() const { return DibStride(header().biWidth, header().biBitCount); }

    // A frame with a fresh (pooled) pixel buffer for the given size and depth; without
    // pixels when the memory cannot be had or the size is beyond the frame limits
    // (frame_limits.h).
    static FrameBuffer Create(int32_t width, int32_t height, uint16_t bitCount);
};

// The colour of pixel (x, stored row y) as 0x00RRGGBB. The stride is taken as
// biSizeImage / biHeight. 8-bit frames carry no colour table; their index i is the
// grey (i, i, i). Other depths give 0.
uint32_t ReadPixel(const BitmapInfo& descriptor, int32_t x, int32_t y, const uint8_t* pixels);
