#include "ostrevo/capture/device_catalog.h"

#include "ostrevo/capture/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/simulated_devices.h"

std::optional<std::vector<std::unique_ptr<CaptureDevice>>> EnumerateCaptureDevices()
{
    if (!EnsureGstInitialized())
        return std::nullopt;
    std::vector<std::unique_ptr<CaptureDevice>> devices = EnumerateMonitoredDevices();
    if (SimulatedDevicesEnabled()) {
        for (auto& device : EnumerateSimulatedDevices())
            devices.push_back(std::move(device));
    }
    if (devices.empty())
        return std::nullopt;
    return devices;
}
