#pragma once
// The error a capture device's source posts on its pipeline's bus when it stops
// delivering, as a camera that is unplugged or refuses its format does.

#include "ostrevo/capture/device/gst_handles.h"

// Posts a read error with this text from the element that owns the pad. Streaming thread.
inline void PostDeviceReadError(GstPad* pad, const char* text, const char* debug)
{
    GstElementPtr element(gst_pad_get_parent_element(pad));
    if (!element)
        return;
    GErrorPtr error(g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, text));
    gst_element_post_message(element.get(), gst_message_new_error(GST_OBJECT(element.get()), error.get(), debug));
}
