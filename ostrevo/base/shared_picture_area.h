#pragma once
// An area that shows pictures, told by the window thread and read by the thread that
// decodes for it without either waiting: both sides in one atomic word, so that a reader
// never takes one side of an old size and the other of a new one. Unknown until told.

#include "ostrevo/base/scaled_picture.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

class SharedPictureArea {
public:
    std::optional<PictureArea> Load() const
    {
        const uint64_t packed = packed_.load();
        if (packed == kUnknown)
            return std::nullopt;
        return PictureArea{static_cast<int32_t>(packed >> 32), static_cast<int32_t>(packed & 0xFFFFFFFFu)};
    }
    // Sides below 0 count as 0.
    void Store(PictureArea area)
    {
        packed_.store(Side(area.width) << 32 | Side(area.height));
    }

private:
    static constexpr uint64_t kUnknown = ~uint64_t{0};
    static uint64_t Side(int32_t pixels) { return static_cast<uint32_t>(std::max(pixels, int32_t{0})); }

    std::atomic<uint64_t> packed_{kUnknown};
};
