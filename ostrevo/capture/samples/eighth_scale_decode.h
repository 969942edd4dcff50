#pragma once
// Decodes a camera's JPEG at 1/8 scale (libjpeg-turbo's scaled decoding): each 8 x 8
// block comes out as one pixel, its average, read from the block's DC coefficient, so the
// picture's inverse transforms and most of its colour conversion are skipped; the
// entropy decoding remains. One thread at a time per decompressor.

#include "common/unique_handles.h"
#include "ostrevo/base/eighth_scale_picture.h"

#include <cstddef>
#include <cstdint>

// Fills `picture` and returns true when `data` is a whole and sound colour or grey JPEG
// of exactly width x height pixels within the frame limits (frame_limits.h);
// otherwise false, with `picture` unspecified and the decompressor ready for the next
// picture.
bool DecodeEighthScale(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                       EighthScalePicture& picture);
