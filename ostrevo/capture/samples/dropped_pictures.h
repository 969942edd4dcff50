#pragma once
// The report of the pictures a device's check or decoder dropped: a camera that sends
// damaged pictures is said at once, and then at most once a minute however many follow,
// so a steady fault neither floods the error stream nor goes unseen. Window thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::chrono::minutes kDroppedPicturesReportPeriod{1};

class DroppedPicturesReport {
public:
    using Clock = std::chrono::steady_clock;

    // The text to report now, given the device's count of dropped pictures since it
    // started and why the last one was dropped: "Damaged pictures dropped: <n> (<reason>)"
    // with the pictures dropped since the last report; nothing when none were, or the last
    // report is less than a minute old.
    std::optional<std::string> Take(uint64_t droppedSinceStart, const std::string& lastReason, Clock::time_point now);
    // A new device or graph counts from 0; the minute since the last report still holds.
    void StartOver() { reported_ = 0; }

private:
    uint64_t reported_ = 0;
    std::optional<Clock::time_point> lastReport_;
};
