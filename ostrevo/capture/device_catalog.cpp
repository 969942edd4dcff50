#include "ostrevo/capture/device_catalog.h"

#include "ostrevo/capture/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/network_camera.h"
#include "ostrevo/capture/simulated_devices.h"

#include <QString>

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_addedMutex;
std::vector<const AddedCaptureDevice::Maker*> g_added;

// Read afresh each time: another station copy may have added or removed one.
std::vector<std::unique_ptr<CaptureDevice>> EnumerateNetworkCameras()
{
    CRegistryStore store(CRegistryStore::DefaultPath(), CRegistryStore::Access::ReadOnly);
    std::vector<NetworkCameraEntry> entries = ReadNetworkCameras(store);
    std::stable_sort(entries.begin(), entries.end(), [](const NetworkCameraEntry& a, const NetworkCameraEntry& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    std::vector<std::unique_ptr<CaptureDevice>> cameras;
    for (NetworkCameraEntry& entry : entries)
        cameras.push_back(std::make_unique<NetworkCamera>(std::move(entry)));
    return cameras;
}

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
    for (auto& camera : EnumerateNetworkCameras())
        devices.push_back(std::move(camera));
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
