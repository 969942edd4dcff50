#pragma once
// Learns a network camera's format by opening its stream and looking at the first
// picture: its size, at 24 bit, raw or JPEG. What was learnt is kept for the process's
// life per address, so the stream is opened for this only once; a stream that could not
// be read is tried again at the next call.
//
// Blocks its caller for at most kStreamProbeLimit. Any thread.

#include "ostrevo/capture/capture_device.h"

#include <chrono>
#include <optional>
#include <string>

inline constexpr std::chrono::milliseconds kStreamProbeLimit{3000};

struct StreamFormat {
    std::optional<MediaType> type;
    std::string problem; // why there is no type, in words
};

// The format of the stream the device's source delivers; address is the key of what is
// kept.
StreamFormat ProbeStreamFormat(const CaptureDevice& device, const std::string& address);
