#pragma once
// The format texts of the device formats ("320x240 24 bit"): building them, reading them
// back, and the bit depths the station accepts.

#include <optional>
#include <string>
#include <string_view>

struct VideoFormat {
    int width = 0;
    int height = 0;
    int bitCount = 0;

    bool operator==(const VideoFormat&) const = default;
};

// "%dx%d %d bit".
std::string VideoFormatText(int width, int height, int bitCount);

// Width, height and depth read from the first three tokens of a text split at any of
// the characters "x bits" (runs count as one separator); each token reads as the C
// library's integer conversion does (leading digits, 0 without any). Nothing when the
// text has fewer than three tokens.
std::optional<VideoFormat> ParseFormat(std::string_view text);

// 8, 9, 12, 16, 24 and 32 bits are offered; other depths are not.
bool IsAcceptedDepth(int bitCount);
