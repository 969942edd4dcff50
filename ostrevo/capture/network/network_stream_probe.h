#pragma once
// Learns a network camera's format by opening its stream and looking at the first
// picture: its size, at 24 bit, raw or JPEG. What was learnt is kept for the process's
// life per address, so the stream is opened for this only once; a stream that could not
// be read is tried again at the next call.
//
// ProbeStreamFormat blocks its caller until the first picture, an error of the stream,
// kStreamProbeLimit or a stop request, whichever comes first; it runs on a thread of its
// own (stream_format_reading.h), never on the window thread. The other functions never
// open a stream. Any thread.

#include "ostrevo/capture/device/capture_device.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

// Long enough for a camera that sends a whole picture only at its next key frame.
inline constexpr std::chrono::milliseconds kStreamProbeLimit{15000};

struct StreamFormat {
    std::optional<MediaType> type;
    std::string problem; // why there is no type, in words
};

// The format of the stream the device's source delivers; address is the key of what is
// kept. A stop request ends the wait within a poll step of 50 ms.
StreamFormat ProbeStreamFormat(const CaptureDevice& device, const std::string& address, std::stop_token stop);

// What an earlier probe learnt of the stream at this address; nothing before one did.
std::optional<MediaType> KnownStreamFormat(const std::string& address);

// The type a stream is taken in before its pictures were seen: raw or JPEG pictures of
// any size, at 24 bit, the size given standing for theirs; a preview decodes whichever
// kind arrives.
MediaType AnyStreamType(int width, int height);
