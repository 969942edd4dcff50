#pragma once
// A camera's JPEG as the capture delivers it: a sample with "image/jpeg" caps of the
// picture's size.

#include "ostrevo/capture/device/gst_handles.h"

#include <gst/gst.h>

#include <cstdint>
#include <vector>

inline GstSamplePtr JpegSample(const std::vector<uint8_t>& jpeg, int width, int height)
{
    GstBuffer* buffer = gst_buffer_new_memdup(jpeg.data(), jpeg.size());
    GstCaps* caps =
        gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    GstSamplePtr sample(gst_sample_new(buffer, caps, nullptr, nullptr));
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return sample;
}
