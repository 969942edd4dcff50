#pragma once
// Decodes a camera's JPEG at 1/2, 1/4 or 1/8 scale (libjpeg-turbo's scaled decoding) for
// an area that shows it: the inverse transforms come out 4 x 4, 2 x 2 or 1 x 1 per 8 x 8
// block, so they and the colour conversion cost a quarter, a sixteenth or a sixty-fourth
// of the full picture's; the entropy decoding remains. One thread at a time per
// decompressor.

#include "common/unique_handles.h"
#include "ostrevo/base/eighth_scale_picture.h"
#include "ostrevo/base/scaled_picture.h"

#include <cstddef>
#include <cstdint>

// The denominator of the smallest scale, 1/8, 1/4 or 1/2, at which a width x height
// picture still covers the area (both sides at least the area's); 1 (the full picture)
// when even 1/2 does not, or for an empty area or picture.
int ScaleCovering(int32_t width, int32_t height, PictureArea area);

// A side of `pixels` at 1 / denominator, rounded up as the library rounds it.
int32_t ScaledSide(int32_t pixels, int denominator);

// Fills `picture` and returns true when `data` is a whole and sound colour or grey JPEG
// of exactly width x height pixels within the frame limits (frame_limits.h) and
// `denominator` is 2, 4 or 8; otherwise false, with `picture` unspecified and the
// decompressor ready for the next picture.
bool DecodeScaled(JpegDecompressor& jpeg, const uint8_t* data, size_t size, int32_t width, int32_t height,
                  int denominator, ScaledPicture& picture);

// The 8 x 8 blocks of the full picture (eighth_scale_picture.h) from a scaled one: each
// block is the rounded average of the scaled pixels it covers (4 x 4 at 1/2, 2 x 2 at 1/4,
// one at 1/8), those of a block the picture's edge cuts included as far as they go. The
// brightness averages are the library's block averages to within rounding, and the
// colour ones are nearer the full decode's than a 1/8-scale decode's, whose colour
// comes from a transform of its own; so motion measures on them as on the 1/8 path.
EighthScalePicture BlocksOf(const ScaledPicture& picture, int32_t width, int32_t height);
