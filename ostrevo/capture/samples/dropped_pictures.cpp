/*
 * Turns a running total of dropped pictures into an occasional message by remembering the total
 * last reported.
 */
#include "ostrevo/capture/samples/dropped_pictures.h"

std::optional<std::string> DroppedPicturesReport::Take(uint64_t droppedSinceStart, const std::string& lastReason,
                                                       Clock::time_point now)
{
    if (droppedSinceStart <= reported_ || (lastReport_ && now - *lastReport_ < kDroppedPicturesReportPeriod))
        return std::nullopt;
    // Totals of 5 and, a minute later, 12 report 5 and then 7.
    const uint64_t dropped = droppedSinceStart - reported_;
    reported_ = droppedSinceStart;
    lastReport_ = now;
    return "Damaged pictures dropped: " + std::to_string(dropped) + " (" + lastReason + ")";
}
