#pragma once
// Owning handles for the GStreamer and GLib objects the capture layer holds: each
// releases its one reference when it goes out of scope, on every path. New elements,
// bins and pads arrive with a floating reference; TakeNew sinks it, so a handle always
// holds a real reference of its own, and adding the object to a bin or element takes
// another one rather than this one.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct GstSampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct GstStructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

template <typename T>
using GstObjectPtr = std::unique_ptr<T, GstObjectUnref>;
using GstElementPtr = GstObjectPtr<GstElement>;
using GstBusPtr = GstObjectPtr<GstBus>;
using GstPadPtr = GstObjectPtr<GstPad>;
using GstDevicePtr = GstObjectPtr<GstDevice>;
using GstDeviceMonitorPtr = GstObjectPtr<GstDeviceMonitor>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstSampleUnref>;
using GstStructurePtr = std::unique_ptr<GstStructure, GstStructureFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// A new reference to a sample someone else holds.
inline GstSamplePtr RefSample(GstSample* sample)
{
    return GstSamplePtr(sample ? gst_sample_ref(sample) : nullptr);
}

// Ownership of an object just made (an element, bin, pipeline or pad); empty for null.
template <typename T>
GstObjectPtr<T> TakeNew(T* made)
{
    if (made)
        gst_object_ref_sink(made);
    return GstObjectPtr<T>(made);
}

// An element from a factory, or empty when the factory is not installed.
inline GstElementPtr MakeElement(const char* factory, const char* name)
{
    return TakeNew(gst_element_factory_make(factory, name));
}
