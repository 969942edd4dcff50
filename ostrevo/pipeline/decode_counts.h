#pragma once
// How the image worker's frames were decoded, told in the log at most once a minute, so
// that a person can see why the station costs what it costs: frames decoded in full,
// frames decoded at 1/8 scale only to be measured, frames whose camera JPEG was kept
// to be stored as it came, and frames decoded at 1/2, 1/4 or 1/8 scale for the pane that
// shows them. Image worker thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class DecodeCounts {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // In full; at 1/8 scale only to be measured; at 1/2, 1/4 or 1/8 scale to be shown in
    // a pane (and measured on that picture).
    enum class Decoded { kFull, kEighthScale, kShownAtHalf, kShownAtQuarter, kShownAtEighth };
    void Count(Decoded decoded, bool keptAsItCame);

    // The line for the log with the counts since the last line, once a minute has passed
    // since then (the counts start again); the first call starts the minute. Nothing for
    // a minute without frames.
    std::optional<std::string> Report(TimePoint now);

private:
    uint64_t& CountOf(Decoded decoded);

    uint64_t full_ = 0;
    uint64_t eighthScale_ = 0;
    uint64_t shownAtHalf_ = 0;
    uint64_t shownAtQuarter_ = 0;
    uint64_t shownAtEighth_ = 0;
    uint64_t kept_ = 0;
    bool started_ = false;
    TimePoint since_{};
};
