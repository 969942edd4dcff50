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

// A frame only measured: the camera's JPEG bytes are the fingerprint (the same bytes are
// the same picture) and its 8 x 8 blocks' averages the samples.
std::optional<PictureCheck> CheckMeasuredPicture(const FrameBuffer& frame)
{
    const EighthScalePicture& blocks = *frame.eighthScale;
    const size_t needed = static_cast<size_t>(std::max(blocks.blocksAcross, 0)) * static_cast<size_t>(std::max(blocks.blocksDown, 0)) * 3;
    if (blocks.blocksAcross <= 0 || blocks.blocksDown <= 0 || blocks.bgr.size() < needed)
        return std::nullopt;
    PictureCheck check;
    check.fingerprint = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(frame.cameraJpeg->data()), frame.cameraJpeg->size()));
    std::array<uint32_t, 256> histogram{};
    const int32_t columns = std::min(blocks.blocksAcross, kSamplesPerSide);
    const int32_t rows = std::min(blocks.blocksDown, kSamplesPerSide);
    for (int32_t row = 0; row < rows; ++row) {
        const auto y = static_cast<size_t>(int64_t(row) * blocks.blocksDown / rows);
        for (int32_t column = 0; column < columns; ++column) {
            const auto x = static_cast<size_t>(int64_t(column) * blocks.blocksAcross / columns);
            const uint8_t* p = blocks.bgr.data() + (y * static_cast<size_t>(blocks.blocksAcross) + x) * 3;
            ++histogram[Brightness(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0])];
        }
    }
    check.uniform = IsUniform(histogram, static_cast<uint32_t>(columns * rows));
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
    check.fingerprint = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(frame.pixels.data()), needed));

    std::array<uint32_t, 256> histogram{};
    const int32_t columns = std::min(h.biWidth, kSamplesPerSide);
    const int32_t rows = std::min(h.biHeight, kSamplesPerSide);
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t y = static_cast<int32_t>(int64_t(row) * h.biHeight / rows);
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t x = static_cast<int32_t>(int64_t(column) * h.biWidth / columns);
            ++histogram[Brightness(ReadPixel(frame.descriptor, x, y, frame.pixels.data()))];
        }
    }
    const auto total = static_cast<uint32_t>(columns * rows);
    check.uniform = IsUniform(histogram, total);
    return check;
}
