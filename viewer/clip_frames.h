#pragma once
// The frames of an exported clip: the archive images of a range with the times they are
// shown at. Names carry whole seconds only, so several images of one second are spread
// evenly over it; gaps between saves stay gaps. Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

struct ClipFrame {
    std::string path;
    uint64_t ptsNs = 0;      // from the first image's second
    uint64_t durationNs = 0; // until the next frame; the last one shows as long as the one before it (one second alone)
};

// names and times in listing order (times never going back), all of the range.
std::vector<ClipFrame> ClipFrames(const std::string& folder, const std::vector<std::string>& names,
                                  const std::vector<uint32_t>& times);
