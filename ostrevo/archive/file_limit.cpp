/*
 * Turns a retention time and a save interval into a file count, handling the special cases before
 * the division and the cast.
 */
#include "ostrevo/archive/file_limit.h"

#include <cmath>
#include <limits>

int32_t FileLimit(int64_t retentionSeconds, int64_t saveIntervalMs)
{
    constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();
    if (retentionSeconds < 0 || saveIntervalMs <= 0)
        return kUnlimited;
    // Rounding up keeps the last, partly covered interval: 10 s at 3,000 ms is 3.33, so 4 files.
    const double files = std::ceil(double(retentionSeconds) / (double(saveIntervalMs) * 0.001));
    if (files <= 0)
        return 0;
    // Converting a double beyond the int32_t range is undefined, so the clamp must come before the
    // cast.
    if (files >= double(kUnlimited))
        return kUnlimited;
    return static_cast<int32_t>(files);
}
