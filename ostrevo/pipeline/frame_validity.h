#pragma once
// Whether a frame is one the image operations can read and write safely: pixels, an
// uncompressed depth of 8, 16, 24 or 32 bits, a positive size, and a pixel buffer and
// byte count that hold all of its rows. Frames come from devices and files; anything
// else is left alone rather than read past its end.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/base/frame_limits.h"

#include <cstdint>

inline bool IsCompleteFrame(const FrameBuffer& frame)
{
    const BitmapInfoHeader& h = frame.header();
    if (!frame.HasPixels() || frame.size <= 0 || h.biCompression != 0 || h.biWidth <= 0 || h.biHeight <= 0)
        return false;
    if (h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32)
        return false;
    const std::optional<size_t> rowsBytes = FrameBytes(h.biWidth, h.biHeight, h.biBitCount);
    return rowsBytes && *rowsBytes <= static_cast<size_t>(frame.size) && *rowsBytes <= frame.pixels.capacity();
}

// Whether a save can store the frame: a complete frame, or a frame only measured whose
// camera's JPEG is stored as it came (the save fails when that picture does not qualify).
inline bool IsStorableFrame(const FrameBuffer& frame)
{
    return IsCompleteFrame(frame)
           || (frame.IsMeasuredOnly() && frame.header().biWidth > 0 && frame.header().biHeight > 0);
}
