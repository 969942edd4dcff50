#include "ostrevo/alarms/picture_check.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace {

// Samples per side: enough to see a shape in any part of the picture, few enough that
// checking a frame costs little next to encoding it.
constexpr int32_t kSamplesPerSide = 48;

int Brightness(uint32_t rgb)
{
    const int red = static_cast<int>((rgb >> 16) & 0xFF);
    const int green = static_cast<int>((rgb >> 8) & 0xFF);
    const int blue = static_cast<int>(rgb & 0xFF);
    return (red * 77 + green * 150 + blue * 29) >> 8;
}

// The brightness below which `share` of the samples lie.
int Percentile(const std::array<uint32_t, 256>& histogram, uint32_t total, double share)
{
    const auto wanted = static_cast<uint32_t>(share * total);
    uint32_t seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[level];
        if (seen > wanted)
            return level;
    }
    return 255;
}

bool IsUniform(const std::array<uint32_t, 256>& histogram, uint32_t total)
{
    return Percentile(histogram, total, 0.98) - Percentile(histogram, total, 0.02) <= kUniformSpread;
}

size_t Fingerprint(const uint8_t* bytes, size_t size)
{
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// Whether the picture of width x height, sampled on an even grid of at most
// kSamplesPerSide a side, is near-uniform; `rgbAt(x, y)` gives a sample as 0x00RRGGBB.
template <typename RgbAt>
bool IsUniformPicture(int32_t width, int32_t height, RgbAt rgbAt)
{
    std::array<uint32_t, 256> histogram{};
    const int32_t columns = std::min(width, kSamplesPerSide);
    const int32_t rows = std::min(height, kSamplesPerSide);
    for (int32_t row = 0; row < rows; ++row) {
        const auto y = static_cast<int32_t>(int64_t(row) * height / rows);
        for (int32_t column = 0; column < columns; ++column) {
            const auto x = static_cast<int32_t>(int64_t(column) * width / columns);
            ++histogram[Brightness(rgbAt(x, y))];
        }
    }
    return IsUniform(histogram, static_cast<uint32_t>(columns * rows));
}

// A frame only measured: the camera's JPEG bytes are the fingerprint (the same bytes are
// the same picture) and its 8 x 8 blocks' averages the samples.
std::optional<PictureCheck> CheckMeasuredPicture(const FrameBuffer& frame)
{
    const EighthScalePicture& blocks = *frame.eighthScale;
    if (blocks.blocksAcross <= 0 || blocks.blocksDown <= 0
        || blocks.bgr.size() < static_cast<size_t>(blocks.blocksAcross) * static_cast<size_t>(blocks.blocksDown) * 3)
        return std::nullopt;
    PictureCheck check;
    check.fingerprint = Fingerprint(frame.cameraJpeg->data(), frame.cameraJpeg->size());
    check.uniform = IsUniformPicture(blocks.blocksAcross, blocks.blocksDown, [&](int32_t x, int32_t y) {
        const uint8_t* p = blocks.bgr.data() + (static_cast<size_t>(y) * static_cast<size_t>(blocks.blocksAcross) + static_cast<size_t>(x)) * 3;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    });
    return check;
}

} // namespace

std::optional<PictureCheck> CheckPicture(const FrameBuffer& frame)
{
    if (frame.IsMeasuredOnly())
        return CheckMeasuredPicture(frame);
    const BitmapInfoHeader& h = frame.header();
    const uint16_t depth = h.biBitCount;
    if (!frame.HasPixels() || h.biWidth <= 0 || h.biHeight <= 0
        || (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return std::nullopt;
    const size_t rowBytes = static_cast<size_t>(h.biWidth) * (depth / 8);
    const size_t stride = h.biSizeImage / static_cast<uint32_t>(h.biHeight);
    const size_t available = std::min(frame.pixels.capacity(), static_cast<size_t>(std::max(frame.size, 0)));
    const size_t needed = stride * static_cast<size_t>(h.biHeight);
    if (stride < rowBytes || needed > available)
        return std::nullopt;

    PictureCheck check;
    check.fingerprint = Fingerprint(frame.pixels.data(), needed);
    check.uniform = IsUniformPicture(h.biWidth, h.biHeight, [&](int32_t x, int32_t y) {
        return ReadPixel(frame.descriptor, x, y, frame.pixels.data());
    });
    return check;
}
