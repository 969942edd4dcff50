#pragma once
// The real video capture devices of the machine (V4L2 webcams and capture cards), as the
// GStreamer device monitor lists them under "Video/Source", in its order.

#include "ostrevo/capture/capture_device.h"

#include <memory>
#include <vector>

// Window thread. Probes the devices afresh on every call.
std::vector<std::unique_ptr<CaptureDevice>> EnumerateMonitoredDevices();
