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

} // namespace

std::optional<PictureCheck> CheckPicture(const FrameBuffer& frame)
{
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
    check.uniform = Percentile(histogram, total, 0.98) - Percentile(histogram, total, 0.02) <= kUniformSpread;
    return check;
}
