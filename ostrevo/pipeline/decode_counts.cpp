/*
 * Tallies frames by how they were decoded and turns the tallies into a log line at most once a
 * minute. Count adds to them, and Report hands out the line and zeroes them; no timer runs here,
 * so a line appears only when Report is called.
 */
#include "ostrevo/pipeline/decode_counts.h"

#include "common/text_format.h"

namespace {

constexpr std::chrono::minutes kReportPeriod{1};

} // namespace

uint64_t& DecodeCounts::CountOf(Decoded decoded)
{
    switch (decoded) {
    case Decoded::kEighthScale:
        return eighthScale_;
    case Decoded::kShownAtHalf:
        return shownAtHalf_;
    case Decoded::kShownAtQuarter:
        return shownAtQuarter_;
    case Decoded::kShownAtEighth:
        return shownAtEighth_;
    case Decoded::kFull:
        break;
    }
    return full_;
}

void DecodeCounts::Count(Decoded decoded, bool keptAsItCame)
{
    ++CountOf(decoded);
    // A kept frame is counted here as well as under its decoding, so this tally overlaps the
    // others and stays out of the total that Report tests.
    if (keptAsItCame)
        ++kept_;
}

std::optional<std::string> DecodeCounts::Report(TimePoint now)
{
    if (!started_) {
        started_ = true;
        since_ = now;
        return std::nullopt;
    }
    if (now - since_ < kReportPeriod)
        return std::nullopt;
    std::optional<std::string> line;
    const auto number = [](uint64_t count) { return static_cast<unsigned long long>(count); };
    if (full_ + eighthScale_ + shownAtHalf_ + shownAtQuarter_ + shownAtEighth_ > 0)
        line = StringPrintf("ostrevo: frames in the last minute: %llu decoded in full, %llu decoded at 1/8 scale to "
                            "be measured, %llu kept to be stored as the camera sent them; for the panes that show "
                            "them, %llu decoded at 1/2 scale, %llu at 1/4 and %llu at 1/8",
                            number(full_), number(eighthScale_), number(kept_), number(shownAtHalf_),
                            number(shownAtQuarter_), number(shownAtEighth_));
    full_ = eighthScale_ = kept_ = shownAtHalf_ = shownAtQuarter_ = shownAtEighth_ = 0;
    // The next period starts at this call: a report made after 90 s covers 90 s, and the next is
    // due at 150 s.
    since_ = now;
    return line;
}
