#pragma once
// The real video capture devices of the machine (V4L2 webcams and capture cards, and the
// cameras a desktop's media server offers), as the GStreamer device monitor lists them
// under "Video/Source": one entry per camera, the kernel driver's entries first (see
// camera_entries.h).

#include "ostrevo/capture/device/capture_device.h"

#include <memory>
#include <vector>

// Window thread. Reads the lists the running monitor's providers keep up to date (see
// video_source_monitor.h).
std::vector<std::unique_ptr<CaptureDevice>> EnumerateMonitoredDevices();
