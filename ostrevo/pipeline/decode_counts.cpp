#include "ostrevo/pipeline/decode_counts.h"

#include "common/text_format.h"

namespace {

constexpr std::chrono::minutes kReportPeriod{1};

} // namespace

void DecodeCounts::Count(Decoded decoded, bool keptAsItCame)
{
    ++(decoded == Decoded::kFull ? full_ : eighthScale_);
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
    if (full_ + eighthScale_ > 0)
        line = StringPrintf("ostrevo: frames in the last minute: %llu decoded in full, %llu decoded at 1/8 scale to "
                            "be measured, %llu kept to be stored as the camera sent them",
                            static_cast<unsigned long long>(full_), static_cast<unsigned long long>(eighthScale_),
                            static_cast<unsigned long long>(kept_));
    full_ = eighthScale_ = kept_ = 0;
    since_ = now;
    return line;
}
