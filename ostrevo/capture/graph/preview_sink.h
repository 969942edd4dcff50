#pragma once
// Where a running capture graph shows its live picture: the preview area of the
// device-setup dialog. Pictures arrive at most about 15 times a second.

#include "ostrevo/base/scaled_picture.h"

#include <QImage>

#include <optional>

class PreviewSink {
public:
    virtual ~PreviewSink() = default;
    // A new top-down picture. Called on a streaming thread of the capture pipeline: an
    // implementation hands the picture on to its window's thread without waiting for
    // that thread (the window thread may at that moment be stopping the pipeline, which
    // waits for this call to return).
    virtual void ShowPreview(const QImage& picture) = 0;
    // Whether a picture would be seen now (the dialog is shown). The capture graph makes
    // no preview picture while this is false, so a hidden dialog costs no conversion.
    // Called on a streaming thread: an implementation answers from an atomic.
    virtual bool WantsPictures() const = 0;
    // The area the pictures are stretched over, in device pixels: a camera's JPEG is then
    // decoded at the smallest of 1/2, 1/4 and 1/8 scale that covers it. Nothing where the
    // sink does not know: pictures come in full. Called on a streaming thread, like
    // WantsPictures.
    virtual std::optional<PictureArea> Area() const { return std::nullopt; }
    // The graph stopped; no picture follows until the next start. Window thread.
    virtual void HidePreview() = 0;
};
