#pragma once
// The video standard of an analogue capture card, set before it streams: a card left on
// NTSC decodes a PAL camera as a rolling black-and-white picture, and the reverse.

#include "ostrevo/capture/v4l2/v4l2_device.h"

#include <optional>

// The standard for a format of this many lines: the one the card detects on its input
// (VIDIOC_QUERYSTD), else PAL for 576 lines and NTSC for 480; nothing for other formats,
// which no analogue standard decides (webcams and the like).
std::optional<v4l2_std_id> ChooseVideoStandard(V4l2Device& device, int lines);

// Sets the chosen standard, if any. A device without standards refuses, which changes
// nothing.
void SetVideoStandard(V4l2Device& device, int lines);

// The same for the device of a v4l2src element at READY; nothing for other sources.
void SetSourceVideoStandard(GstElement* source, int lines);
