#pragma once
// The preview's own decoding of a camera's JPEG at the smallest of 1/2, 1/4 and 1/8 scale
// that covers the preview area (scaled_decode.h), in place of the preview branch's full
// decoder. Used on the preview queue's streaming thread; made and destroyed on the
// window thread.

#include "common/unique_handles.h"
#include "ostrevo/base/scaled_picture.h"

#include <gst/gst.h>

#include <QImage>

#include <memory>
#include <mutex>

class ScaledPreview {
public:
    ScaledPreview() = default;
    ~ScaledPreview();
    ScaledPreview(const ScaledPreview&) = delete;
    ScaledPreview& operator=(const ScaledPreview&) = delete;

    // The JPEG picture in `buffer` (whose media type `caps` gives) decoded at the scale that
    // covers the area, as a top-down 32-bit image; a null image when the buffer holds no
    // JPEG, the area is empty or larger than half the picture (the preview's decoder then
    // takes it in full), or the picture cannot be decoded.
    QImage Decode(const GstCaps* caps, GstBuffer* buffer, PictureArea area);

private:
    // Held while decoding, and when the decompressor goes: the streaming threads that use it
    // come from GStreamer's pools, whose hand-over the thread sanitizer cannot follow.
    std::mutex mutex_;
    std::unique_ptr<JpegDecompressor> jpeg_; // made at the first picture
};
