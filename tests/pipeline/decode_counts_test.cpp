// The log line of how frames were decoded comes at most once a minute, on the worker's
// clock, with the counts of that minute alone.

#include "ostrevo/pipeline/decode_counts.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Decoded = DecodeCounts::Decoded;

// The worker's clock is passed in as plain time points, so minutes go by without waiting.
TEST(DecodeCounts, OneLineAMinuteWithThatMinutesCounts)
{
    DecodeCounts counts;
    const DecodeCounts::TimePoint start{};
    // The first call only starts the minute; there is nothing to report yet.
    EXPECT_FALSE(counts.Report(start));
    counts.Count(Decoded::kFull, false);
    // The second argument marks a frame whose camera picture was kept. It is counted besides the
    // way of decoding, so these three frames give 2 in full, 1 at 1/8 and 2 kept.
    counts.Count(Decoded::kFull, true);
    counts.Count(Decoded::kEighthScale, true);
    EXPECT_FALSE(counts.Report(start + 59s));
    EXPECT_EQ(counts.Report(start + 60s),
              "ostrevo: frames in the last minute: 2 decoded in full, 1 decoded at 1/8 scale to be measured, 2 kept "
              "to be stored as the camera sent them; for the panes that show them, 0 decoded at 1/2 scale, 0 at 1/4 "
              "and 0 at 1/8");
    counts.Count(Decoded::kEighthScale, true);
    // The new minute runs from the last report: 119 s is only 59 s after it.
    EXPECT_FALSE(counts.Report(start + 119s));
    EXPECT_EQ(counts.Report(start + 120s),
              "ostrevo: frames in the last minute: 0 decoded in full, 1 decoded at 1/8 scale to be measured, 1 kept "
              "to be stored as the camera sent them; for the panes that show them, 0 decoded at 1/2 scale, 0 at 1/4 "
              "and 0 at 1/8");
    // A minute without frames writes nothing.
    EXPECT_FALSE(counts.Report(start + 180s));
}

TEST(DecodeCounts, FramesDecodedForThePanesThatShowThemAreCountedByScale)
{
    DecodeCounts counts;
    const DecodeCounts::TimePoint start{};
    EXPECT_FALSE(counts.Report(start));
    // All six are kept, split 3, 1 and 2 by scale. Those shown at 1/8 must not appear among the
    // ones decoded at 1/8 to be measured, which stay 0.
    for (const Decoded decoded : {Decoded::kShownAtHalf, Decoded::kShownAtHalf, Decoded::kShownAtHalf,
                                  Decoded::kShownAtQuarter, Decoded::kShownAtEighth, Decoded::kShownAtEighth})
        counts.Count(decoded, true);
    EXPECT_EQ(counts.Report(start + 60s),
              "ostrevo: frames in the last minute: 0 decoded in full, 0 decoded at 1/8 scale to be measured, 6 kept "
              "to be stored as the camera sent them; for the panes that show them, 3 decoded at 1/2 scale, 1 at 1/4 "
              "and 2 at 1/8");
}

} // namespace
