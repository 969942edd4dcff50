#pragma once
// The check every sample of a device passes before anything decodes or copies it. A
// camera's pictures are untrusted (a network camera's may have been altered on the way,
// a faulty camera sends garbage), so a sample is used only when it is what its stream
// says it is:
// - a raw picture is whole (not one field of alternate fields) and holds every byte its
//   caps describe, within the frame limits;
// - a JPEG picture is whole (its segments sound up to the scan, its end marker there),
//   of 8-bit precision with one or three components, and of its stream's size: the size
//   its caps give, or, where a stream's caps carry none (MJPEG over HTTP), the size its
//   first whole picture had. Such a stream takes a new size only once
//   kSizeChangeAgreement whole pictures in a row agree on it, never on one picture's
//   claim, and never beyond the frame limits (frame_limits.h).
// One object per stream; one thread at a time.

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

inline constexpr int kSizeChangeAgreement = 3;

class SampleCheck {
public:
    // Why the sample cannot be used, in words for a status line; nothing when it can.
    std::optional<std::string> Check(GstCaps* caps, GstBuffer* buffer);
    std::optional<std::string> CheckJpeg(const uint8_t* data, size_t size, std::optional<PictureSize> capsSize);
    std::optional<std::string> CheckRaw(const GstVideoInfo& info, GstBuffer* buffer);

    // The size of a stream without one in its caps, as its pictures settled it; 0 x 0
    // before the first whole picture.
    PictureSize StreamSize() const { return streamSize_; }

private:
    std::optional<std::string> FollowStreamSize(PictureSize claimed);

    PictureSize streamSize_;
    PictureSize candidate_;
    int candidateRun_ = 0;
};
