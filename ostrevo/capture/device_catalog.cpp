/*
 * Keeps one list of the capture devices from several sources: monitored devices, network cameras,
 * simulated devices and devices added by makers, in that order. The list is built on first use and
 * then kept until Refresh, ListAgain or Add calls for a new one. Positions are indexes into the
 * current list, so one taken before a new listing may mean another device afterwards;
 * FindByIdentity finds the device again.
 */
#include "ostrevo/capture/device_catalog.h"

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/network/network_camera.h"
#include "ostrevo/capture/simulated_devices.h"

#include <QString>

#include <algorithm>

namespace {

std::vector<std::unique_ptr<CaptureDevice>> NetworkCamerasByName(std::vector<NetworkCameraEntry> entries)
{
    // Names that differ only in case count as equal, and the stable sort leaves those in their
    // stored order.
    std::stable_sort(entries.begin(), entries.end(), [](const NetworkCameraEntry& a, const NetworkCameraEntry& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    std::vector<std::unique_ptr<CaptureDevice>> cameras;
    for (NetworkCameraEntry& entry : entries)
        cameras.push_back(std::make_unique<NetworkCamera>(std::move(entry)));
    return cameras;
}

} // namespace

void DeviceCatalog::Refresh()
{
    // Another station copy may have added or removed one since the last reading.
    std::vector<NetworkCameraEntry> entries;
    if (!storePath_.empty()) {
        CRegistryStore store(storePath_, CRegistryStore::Access::ReadOnly);
        entries = ReadNetworkCameras(store);
    }
    networkCameras_ = std::move(entries);
    List();
}

// Lists the devices anew with the network cameras already read; the store is read only if that has
// not happened yet.
void DeviceCatalog::ListAgain()
{
    if (!networkCameras_)
        Refresh();
    else
        List();
}

void DeviceCatalog::List()
{
    // Set before the early return, so a failed GStreamer start also counts as listed and Devices
    // does not try again on each call.
    listed_ = true;
    devices_.reset();
    if (!EnsureGstInitialized())
        return;
    std::vector<Device> devices;
    for (auto& device : EnumerateMonitoredDevices())
        devices.push_back(std::move(device));
    // value_or hands over a copy, since the entries are moved into the cameras and the kept ones
    // are needed for the next listing.
    for (auto& camera : NetworkCamerasByName(networkCameras_.value_or(std::vector<NetworkCameraEntry>{})))
        devices.push_back(std::move(camera));
    if (SimulatedDevicesEnabled()) {
        for (auto& device : EnumerateSimulatedDevices())
            devices.push_back(std::move(device));
    }
    std::erase_if(added_, [](const std::weak_ptr<const Maker>& added) { return added.expired(); });
    for (const std::weak_ptr<const Maker>& added : added_) {
        // The lock keeps the maker alive during its call; a maker that returns null adds no
        // device.
        if (const AddedDevice maker = added.lock()) {
            if (std::unique_ptr<CaptureDevice> device = (*maker)())
                devices.push_back(std::move(device));
        }
    }
    // An empty result leaves devices_ without a value, the same state as a failed GStreamer start.
    if (!devices.empty())
        devices_ = std::move(devices);
}

const std::optional<std::vector<DeviceCatalog::Device>>& DeviceCatalog::Devices()
{
    if (!listed_)
        ListAgain();
    return devices_;
}

DeviceCatalog::Device DeviceCatalog::At(int position)
{
    const auto& devices = Devices();
    if (!devices || position < 0 || static_cast<size_t>(position) >= devices->size())
        return nullptr;
    return (*devices)[static_cast<size_t>(position)];
}

int DeviceCatalog::FindByIdentity(const DeviceIdentity& identity)
{
    // Checked first, so that an empty identity does not set off a listing.
    if (identity.Empty())
        return -1;
    const auto& devices = Devices();
    if (!devices)
        return -1;
    std::vector<DeviceIdentity> identities;
    for (const Device& device : *devices)
        identities.push_back(device->Identity());
    return FindIdentity(identities, identity);
}

// The catalog keeps only a weak reference: the caller must hold the returned handle, and once it
// is dropped the device is gone from the next listing, not at once.
DeviceCatalog::AddedDevice DeviceCatalog::Add(Maker maker)
{
    auto added = std::make_shared<const Maker>(std::move(maker));
    added_.push_back(added);
    listed_ = false;
    return added;
}
