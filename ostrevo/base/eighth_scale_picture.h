#pragma once
// A camera JPEG decoded at 1/8 scale: one pixel per 8 x 8 block of the picture, the
// block's average colour, as the library derives it from the block's DC coefficients
// without the inverse transform of the other 63. It is what motion is measured on when
// the full picture is needed by nothing else.

#include <cstdint>
#include <vector>

// The side of a JPEG block, in pixels of the full picture.
inline constexpr int32_t kJpegBlockSide = 8;

struct EighthScalePicture {
    int32_t width = 0;  // the full picture's pixels across
    int32_t height = 0; // and up
    // Blocks across and up: the full size divided by 8, rounded up. A block at the right
    // or bottom edge that the picture only partly covers averages the picture's edge
    // repeated over the rest of it, as the encoder fills it.
    int32_t blocksAcross = 0;
    int32_t blocksDown = 0;
    // blocksAcross x blocksDown pixels of blue, green, red, row by row from the top,
    // without padding.
    std::vector<uint8_t> bgr;
};
