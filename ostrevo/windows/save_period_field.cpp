#include "ostrevo/windows/save_period_field.h"

#include "common/text_format.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t SkipDigits(const std::string& text, size_t i)
{
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

// The "C" locale for one conversion, so a decimal comma of the user's language never
// applies.
class CNumericLocale {
public:
    CNumericLocale() : locale_(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr))) {}
    ~CNumericLocale()
    {
        if (locale_)
            freelocale(locale_);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

    double ToDouble(const std::string& number) const
    {
        return locale_ ? strtod_l(number.c_str(), nullptr, locale_) : 0.0;
    }

private:
    locale_t locale_;
};

} // namespace

int64_t ReadSecondsAsMs(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t integerEnd = SkipDigits(text, i);
    bool anyDigit = integerEnd > i;
    i = integerEnd;
    if (i < text.size() && text[i] == '.') {
        const size_t fractionEnd = SkipDigits(text, i + 1);
        anyDigit = anyDigit || fractionEnd > i + 1;
        i = fractionEnd;
    }
    if (!anyDigit)
        return 0;
    // An exponent counts only with at least one digit; "1e" reads as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        const size_t exponentEnd = SkipDigits(text, e);
        if (exponentEnd > e)
            i = exponentEnd;
    }
    // Only what the rules above accept reaches strtod, so no "inf", "nan" or hex number.
    const double ms = std::trunc(CNumericLocale().ToDouble(text.substr(start, i - start)) * 1000.0);
    constexpr double kLimit = 9.2e18; // within int64_t either way
    if (ms >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (ms <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(ms);
}

std::string SecondsText(int64_t periodMs)
{
    // Whole milliseconds have exactly three decimals; written digit by digit, so no
    // locale's decimal comma can enter.
    const uint64_t magnitude = periodMs < 0 ? 0 - static_cast<uint64_t>(periodMs) : static_cast<uint64_t>(periodMs);
    return StringPrintf("%s%llu.%03llu", periodMs < 0 ? "-" : "", static_cast<unsigned long long>(magnitude / 1000),
                        static_cast<unsigned long long>(magnitude % 1000));
}

SavePeriodRule::SavePeriodRule(const StationSettings& settings) : pace_(SavePace::Of(settings))
{
}

std::string SavePeriodRule::RefusalText() const
{
    if (pace_.Multiplexing())
        return "Save Every X Seconds cannot be less than " + SecondsText(pace_.LeastEntryMs()) + " or greater than 15";
    return "Save Every X Seconds cannot be less than .1 or greater than 60";
}
