#include "ostrevo/capture/device_catalog.h"

#include "ostrevo/capture/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/simulated_devices.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_addedMutex;
std::vector<const AddedCaptureDevice::Maker*> g_added;

} // namespace

AddedCaptureDevice::AddedCaptureDevice(Maker maker) : maker_(std::move(maker))
{
    std::lock_guard lock(g_addedMutex);
    g_added.push_back(&maker_);
}

AddedCaptureDevice::~AddedCaptureDevice()
{
    std::lock_guard lock(g_addedMutex);
    g_added.erase(std::remove(g_added.begin(), g_added.end(), &maker_), g_added.end());
}

std::optional<std::vector<std::unique_ptr<CaptureDevice>>> EnumerateCaptureDevices()
{
    if (!EnsureGstInitialized())
        return std::nullopt;
    std::vector<std::unique_ptr<CaptureDevice>> devices = EnumerateMonitoredDevices();
    if (SimulatedDevicesEnabled()) {
        for (auto& device : EnumerateSimulatedDevices())
            devices.push_back(std::move(device));
    }
    {
        std::lock_guard lock(g_addedMutex);
        for (const AddedCaptureDevice::Maker* maker : g_added) {
            if (std::unique_ptr<CaptureDevice> device = (*maker)())
                devices.push_back(std::move(device));
        }
    }
    if (devices.empty())
        return std::nullopt;
    return devices;
}

int FindDeviceByIdentity(const DeviceIdentity& identity)
{
    if (identity.Empty())
        return -1;
    const auto devices = EnumerateCaptureDevices();
    if (!devices)
        return -1;
    std::vector<DeviceIdentity> identities;
    for (const auto& device : *devices)
        identities.push_back(device->Identity());
    return FindIdentity(identities, identity);
}
