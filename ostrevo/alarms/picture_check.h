#pragma once
// What the health alarms look at in a grabbed frame: a fingerprint of its bytes (two
// frames with the same one are taken as byte-identical) and whether it is near-uniform,
// with almost no detail anywhere (a lens cap, a black or plain-colour input). Any
// thread; a frame is only read.

#include "ostrevo/base/frame_buffer.h"

#include <cstdint>
#include <optional>

struct PictureCheck {
    uint64_t fingerprint = 0;
    bool uniform = false;
};

// The brightness spread (0..255) within which a picture counts as near-uniform: between
// its 2nd and 98th percentile, so a few hot pixels or a small logo do not count as
// detail, while a dim scene with shapes in it does.
inline constexpr int kUniformSpread = 12;

// A frame only measured (FrameBuffer::IsMeasuredOnly) is checked on its camera's JPEG
// bytes and its 1/8-scale picture: a block's average stands for its pixels, so a few hot
// pixels weigh even less. Nothing for a frame whose pixels are missing, shorter than its descriptor says, of
// another depth than 8, 16, 24 or 32 bits, or without a row or column.
std::optional<PictureCheck> CheckPicture(const FrameBuffer& frame);
