#include "ostrevo/capture/device_catalog.h"

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/network/network_camera.h"
#include "ostrevo/capture/simulated_devices.h"

#include <QString>

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_addedMutex;
std::vector<const AddedCaptureDevice::Maker*> g_added;

std::vector<std::unique_ptr<CaptureDevice>> NetworkCamerasByName(std::vector<NetworkCameraEntry> entries)
{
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

std::optional<std::vector<std::unique_ptr<CaptureDevice>>> EnumerateCaptureDevices(
    const std::vector<NetworkCameraEntry>& networkCameras)
{
    if (!EnsureGstInitialized())
        return std::nullopt;
    std::vector<std::unique_ptr<CaptureDevice>> devices = EnumerateMonitoredDevices();
    for (auto& camera : NetworkCamerasByName(networkCameras))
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

void DeviceCatalog::Refresh()
{
    // Another station copy may have added or removed one since the last reading.
    std::vector<NetworkCameraEntry> entries;
    if (!storePath_.empty()) {
        CRegistryStore store(storePath_, CRegistryStore::Access::ReadOnly);
        entries = ReadNetworkCameras(store);
    }
    networkCameras_ = std::move(entries);
}

std::optional<std::vector<std::unique_ptr<CaptureDevice>>> DeviceCatalog::Enumerate()
{
    if (!networkCameras_)
        Refresh();
    return EnumerateCaptureDevices(*networkCameras_);
}

int DeviceCatalog::FindByIdentity(const DeviceIdentity& identity)
{
    if (identity.Empty())
        return -1;
    const auto devices = Enumerate();
    if (!devices)
        return -1;
    std::vector<DeviceIdentity> identities;
    for (const auto& device : *devices)
        identities.push_back(device->Identity());
    return FindIdentity(identities, identity);
}
