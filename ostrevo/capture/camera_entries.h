#pragma once
// One entry per camera from the device monitor's list. The same camera is announced by
// every provider that can reach it: the kernel driver's own provider (v4l2), a media
// server (PipeWire, ranked higher and so listed first) and a camera stack (libcamera).
// Only the driver's entry gives the pipeline the device's descriptor, which the input
// switching and the busy check need, and only its positions stay the same whether the
// media server runs or not; so each camera is listed by that entry, and the others'
// entries are kept only for cameras no driver entry covers.

#include "ostrevo/capture/device/gst_handles.h"

#include <vector>

// The driver's entries in the monitor's order, then the other entries that no driver
// entry covers, in the monitor's order. An entry is covered when it names the same
// device node, or, for a camera stack's USB camera, the same port and USB ids.
std::vector<GstDevicePtr> OneEntryPerCamera(std::vector<GstDevicePtr> entries);
