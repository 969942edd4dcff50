#pragma once
// The formats a capture device offers, read from its caps: one entry per pixel format and
// size, with the depth that format counts as and the caps that ask the device for it.

#include <gst/gst.h>

#include <string>
#include <string_view>
#include <vector>

struct MediaType {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    // Fixed caps (format and size; the rate as the device offers it) for the caps filter.
    std::string capsText;
    // The decoder element the format needs before conversion, or empty for raw video.
    std::string decoder;
};

// Bits per pixel a raw video format counts as (BGR 24, BGRx 32, YUY2 16, I420 12, ...);
// 0 for formats the station does not take.
int BitsOfRawFormat(std::string_view format);

// Every format and size in the caps, in caps order. Raw video counts by its pixel format,
// JPEG as 24 bit; other media are skipped. A range of sizes lists the common sizes inside
// it.
std::vector<MediaType> MediaTypesFromCaps(const GstCaps* caps);
