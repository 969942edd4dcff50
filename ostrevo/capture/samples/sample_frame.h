#pragma once
// The grabbed formats and the pictures made from samples in them: a bottom-up frame with
// rows padded to four bytes (the image worker's FrameBuffer) and a top-down QImage for
// the preview. The grabbed formats are GRAY8 (8 bit), RGB15 (16 bit), BGR (24 bit) and
// BGRx (32 bit). Any thread.

#include "ostrevo/base/frame_buffer.h"

#include <gst/gst.h>

#include <QImage>

#include <optional>

// The grabber's raw format for a requested device depth: GRAY8 for 8, BGR for 9, 12 and
// 24, RGB15 for 16, BGRx for 32; nullptr for any other depth.
const char* GrabberFormatForDepth(int bitCount);
// The depth of the grabbed frames for a requested device depth (24 for 9 and 12 bit);
// 0 for a depth without a grabber format.
int GrabbedBitCount(int bitCount);

// A copy of the picture of a sample in a grabbed format, in pooled memory, turned
// bottom-up; nothing when the sample is in another format or the memory cannot be had.
std::optional<FrameBuffer> FrameFromSample(GstSample* sample);

// A top-down copy of the sample's picture; a null image for other formats.
QImage PreviewImageFromSample(GstSample* sample);
