/*
 * Ranks each listed text that parses to a usable size and returns the one with the smallest rank.
 */
#include "ostrevo/shell/demo_format.h"

#include "ostrevo/capture/device/format_text.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace {

constexpr int64_t kDemoPixels = 640 * 480;

} // namespace

std::string DemoFormat(const std::vector<std::string>& formats)
{
    // Ordered by distance from 640x480, then 24 bit before other depths; the first listed
    // of equals stays.
    std::optional<std::tuple<int64_t, bool>> best;
    std::string chosen;
    for (const std::string& text : formats) {
        const std::optional<VideoFormat> format = ParseFormat(text);
        if (!format || format->width <= 0 || format->height == 0)
            continue;
        const int64_t pixels = static_cast<int64_t>(format->width) * std::abs(static_cast<int64_t>(format->height));
        // false sorts before true, so 24 bit wins at equal distance. Against 307200 pixels,
        // 800x600 (480000) is 172800 away and beats 320x240 (76800), which is 230400 away.
        const std::tuple<int64_t, bool> rank{std::abs(pixels - kDemoPixels), format->bitCount != 24};
        if (!best || rank < *best) {
            best = rank;
            chosen = text;
        }
    }
    return chosen;
}
