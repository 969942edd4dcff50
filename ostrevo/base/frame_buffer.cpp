/*
 * Creates frames whose header and pooled pixel memory agree, and reads single pixels back out of
 * such rows at any supported depth. A frame that got no memory still carries its header, so
 * callers test for pixels and not for a size.
 */
#include "ostrevo/base/frame_buffer.h"

#include "ostrevo/base/frame_limits.h"

FrameBuffer FrameBuffer::Create(int32_t width, int32_t height, uint16_t bitCount)
{
    FrameBuffer frame;
    frame.header() = MakeBitmapHeader(width, height, bitCount);
    if (!FrameBytes(width, height, bitCount))
        return frame;
    frame.pixels = PixelBuffer::Allocate(frame.header().biSizeImage);
    if (frame.pixels)
        frame.size = static_cast<int32_t>(frame.header().biSizeImage);
    return frame;
}

uint32_t ReadPixel(const BitmapInfo& descriptor, int32_t x, int32_t y, const uint8_t* pixels)
{
    const BitmapInfoHeader& h = descriptor.bmiHeader;
    // Divides by the height, so the header must describe at least one row.
    const uint32_t stride = h.biSizeImage / static_cast<uint32_t>(h.biHeight);
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    switch (h.biBitCount) {
    case 24:
    case 32: {
        const uint8_t* p = row + static_cast<size_t>(x) * (h.biBitCount / 8);
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
    case 16: {
        const uint8_t* p = row + static_cast<size_t>(x) * 2;
        const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
        const uint32_t red = (word >> 10) & 0x1F;
        const uint32_t green = (word >> 5) & 0x1F;
        const uint32_t blue = word & 0x1F;
        // Each 5-bit value moves to the top of its byte and the low three bits stay zero: white,
        // 0x7FFF, reads as 0xF8F8F8.
        return red << 19 | green << 11 | blue << 3;
    }
    case 8: {
        const uint32_t grey = row[x];
        return grey << 16 | grey << 8 | grey;
    }
    default:
        return 0;
    }
}
