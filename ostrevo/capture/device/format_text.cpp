/*
 * Writes formats as text and reads such text back into numbers; parsing checks no ranges, and the
 * depth check is a separate call.
 */
#include "ostrevo/capture/device/format_text.h"

#include "common/text_format.h"
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

std::string VideoFormatText(int width, int height, int bitCount)
{
    return StringPrintf("%dx%d %d bit", width, height, bitCount);
}

namespace {

int ReadInteger(std::string_view token)
{
    // strtol needs a terminated string, which a view into a longer text is not.
    const std::string owned(token);
    const long value = std::strtol(owned.c_str(), nullptr, 10);
    // Clamped, not cut, where long is wider than int: "4294967297" gives INT_MAX rather than 1.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

std::optional<VideoFormat> ParseFormat(std::string_view text)
{
    constexpr std::string_view kDelimiters = "x bits";
    std::array<int, 3> numbers{};
    size_t found = 0;
    size_t position = 0;
    // "320x240 24 bit" yields 320, 240 and 24, and the loop stops before "bit", whose letters are
    // all delimiters anyway.
    while (found < numbers.size()) {
        const size_t start = text.find_first_not_of(kDelimiters, position);
        if (start == std::string_view::npos)
            break;
        size_t end = text.find_first_of(kDelimiters, start);
        if (end == std::string_view::npos)
            end = text.size();
        numbers[found++] = ReadInteger(text.substr(start, end - start));
        position = end;
    }
    if (found < numbers.size())
        return std::nullopt;
    return VideoFormat{numbers[0], numbers[1], numbers[2]};
}

bool IsAcceptedDepth(int bitCount)
{
    switch (bitCount) {
    case 8:
    case 9:
    case 12:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}
