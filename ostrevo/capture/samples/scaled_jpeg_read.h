#pragma once
// Reads a camera's JPEG at 1/2, 1/4 or 1/8 scale with libjpeg-turbo: the part the 1/8
// decode that measures motion and the scaled decode for a pane share. One thread at a time
// per decompressor.

#include "common/unique_handles.h"

#include <cstddef>
#include <cstdint>

// How the picture comes out.
struct ScaledJpegRead {
    int denominator = 8;                     // 2, 4 or 8
    J_COLOR_SPACE colorSpace = JCS_EXT_BGR;  // grey pictures come out as grey pixels in it
    int components = 3;                      // bytes per pixel of colorSpace
    J_DCT_METHOD dctMethod = JDCT_ISLOW;
    int32_t outputWidth = 0;                 // the scaled size the caller made room for
    int32_t outputHeight = 0;
    uint8_t* pixels = nullptr;               // outputHeight rows of outputWidth x components bytes, top row first
};

// True when `data` is a whole and sound colour or grey JPEG of exactly width x height
// pixels whose scaled picture is exactly the output's size, read into it; otherwise false,
// with the pixels unspecified and the decompressor ready for the next picture. Colour is
// not smoothed between its samples, so a pixel's colour comes from its own block.
bool ReadScaledJpeg(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                    const ScaledJpegRead& read);
