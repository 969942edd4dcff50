#pragma once
// The real video capture devices of the machine (V4L2 webcams and capture cards), as the
// GStreamer device monitor lists them under "Video/Source": one entry per camera, the
// kernel driver's entries first (see camera_entries.h).

#include "ostrevo/capture/device/capture_device.h"

#include <memory>
#include <vector>

// Window thread. Probes the devices afresh on every call, or, while a device watch runs,
// reads the lists its providers keep up to date.
std::vector<std::unique_ptr<CaptureDevice>> EnumerateMonitoredDevices();
