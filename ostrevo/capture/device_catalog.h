#pragma once
// The station's device enumeration: the machine's video capture devices in the device
// monitor's order, followed by the simulated devices when they are enabled.

#include "ostrevo/capture/capture_device.h"

#include <memory>
#include <optional>
#include <vector>

// Every device, or nothing when there is no device at all (the enumeration is then
// unavailable, as an empty device category is). Window thread.
std::optional<std::vector<std::unique_ptr<CaptureDevice>>> EnumerateCaptureDevices();
