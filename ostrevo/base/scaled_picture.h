#pragma once
// A camera JPEG decoded at 1/2, 1/4 or 1/8 scale for a pane or preview that shows it: the
// library's scaled decoding skips most of the inverse transform and colour conversion a
// full picture costs, and the smallest of these scales whose picture still covers the
// area shows as much as the area can.

#include "ostrevo/base/pixel_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// An area that shows pictures, in device pixels.
struct PictureArea {
    int32_t width = 0;
    int32_t height = 0;

    bool Empty() const { return width < 1 || height < 1; }
};

struct ScaledPicture {
    int32_t denominator = 0; // 2, 4 or 8: the picture is the camera's at 1 / denominator
    int32_t width = 0;       // the camera's width / denominator, rounded up
    int32_t height = 0;      // and its height
    // width x height pixels of blue, green, red and 0xFF, row by row from the top, without
    // padding: the layout a 32-bit RGB image of the window system has. Pooled memory, as a
    // frame's pixels are: a picture is made for every frame a pane shows.
    PixelBuffer bgrx;

    size_t Bytes() const
    {
        return static_cast<size_t>(std::max(width, int32_t{0})) * static_cast<size_t>(std::max(height, int32_t{0})) * 4;
    }
    // Whether the memory holds the pixels the sizes say.
    bool Whole() const { return width > 0 && height > 0 && bgrx && bgrx.capacity() >= Bytes(); }
};
