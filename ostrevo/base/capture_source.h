#pragma once
// What the image worker needs from the capture device. The capture device implements
// it; tests hand out prepared frames through it. GrabFrame, RouteVideoInput and
// ListVideoInputs are called on the image worker's thread.

#include "ostrevo/base/frame_buffer.h"

#include <cstdint>
#include <optional>

class CaptureSource {
public:
    virtual ~CaptureSource() = default;

    // True only while the capture graph runs.
    virtual bool IsRunning() const = 0;
    // A copy of the newest sample, or nothing (no sample yet, no memory, no format).
    virtual std::optional<FrameBuffer> GrabFrame() = 0;
    // The newest sample for a frame that is only measured and stored as it came: a camera
    // JPEG comes as a frame without pixels (FrameBuffer::IsMeasuredOnly); other samples,
    // and every sample of a source that cannot decode at a smaller scale, come in full.
    // A GrabFrame right after it, with no newer sample, gives the same picture in full.
    virtual std::optional<FrameBuffer> GrabFrameToMeasure() { return GrabFrame(); }
    // The same for a frame that a pane of this size shows as well: a camera JPEG comes
    // without pixels but with its picture decoded at the smallest of 1/2, 1/4 and 1/8
    // scale that covers the pane (FrameBuffer::shown); a pane larger than half the
    // picture gets it in full, as other samples and a source that cannot scale do.
    virtual std::optional<FrameBuffer> GrabFrameToShow(PictureArea) { return GrabFrame(); }
    // Routes video input n (0-based): 1 done, 0 refused, -1 no graph.
    virtual int RouteVideoInput(int n) = 0;
    // The number of video inputs, or -1.
    virtual int ListVideoInputs() = 0;
    // How many times the device has started (counting restarts after a failure or a
    // drop): a change tells that the frames before it came from an earlier run.
    virtual uint64_t StartCount() const = 0;
};
