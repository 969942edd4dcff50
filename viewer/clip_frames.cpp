/*
 * Builds the frames in two passes: the first groups images of equal time and sets their starts,
 * the second takes each duration from the next start.
 */
#include "viewer/clip_frames.h"

#include "common/archive_layout.h"

#include <algorithm>

namespace {

constexpr uint64_t kSecondNs = 1'000'000'000;

} // namespace

std::vector<ClipFrame> ClipFrames(const std::string& folder, const std::vector<std::string>& names,
                                  const std::vector<uint32_t>& times)
{
    std::vector<ClipFrame> frames;
    // Lists of unequal length are cut to the shorter one.
    const size_t count = std::min(names.size(), times.size());
    if (count == 0)
        return frames;
    frames.reserve(count);
    const uint32_t firstTime = times[0];
    for (size_t start = 0; start < count;) {
        size_t end = start;
        while (end < count && times[end] == times[start])
            ++end;
        // The subtraction is unsigned: a time before the first would wrap to a huge offset.
        const uint64_t secondNs = uint64_t(times[start] - firstTime) * kSecondNs;
        const uint64_t inSecond = end - start;
        // Three images of one second start at 0, 333333333 and 666666666 ns after it.
        for (size_t i = start; i < end; ++i)
            frames.push_back({ArchiveEntryPath(folder, names[i]), secondNs + (i - start) * kSecondNs / inSecond, 0});
        start = end;
    }
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        frames[i].durationNs = frames[i + 1].ptsNs - frames[i].ptsNs;
    frames.back().durationNs = frames.size() > 1 ? frames[frames.size() - 2].durationNs : kSecondNs;
    return frames;
}
