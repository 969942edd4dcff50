#pragma once
// The device list of one station: the machine's video capture devices in the device
// monitor's order, then the network cameras of the station's own settings store
// (network_camera_list.h) by name, then the simulated devices when they are enabled, then
// the devices added to this catalog.
//
// The list is a snapshot: made when it is first asked for and again when it is listed
// anew (for the person, on the device watch's news, when a device failed or a restart is
// due); every lookup in between reads it. The store is read only when the list is
// refreshed with it, never at a lookup: a store another program holds locked costs its
// wait once per listing, not once per question. Window thread.

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/network/network_camera_list.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DeviceCatalog {
public:
    using Device = std::shared_ptr<const CaptureDevice>;
    using Maker = std::function<std::unique_ptr<CaptureDevice>()>;
    // Keeps an added device listed for as long as it is held.
    using AddedDevice = std::shared_ptr<const Maker>;

    // An empty path: a station without a store, which lists no network cameras.
    explicit DeviceCatalog(std::string storePath) : storePath_(std::move(storePath)) {}

    // Lists every device again, with the network cameras read from the store now.
    void Refresh();
    // Lists every device again, with the network cameras as last read.
    void ListAgain();
    // The devices as last listed (listed now if never), or nothing when there is no device
    // at all (the enumeration is then unavailable, as an empty device category is).
    const std::optional<std::vector<Device>>& Devices();
    // The device at this position, or null when the position holds none.
    Device At(int position);
    // The position of the device with this identity (see device_identity.h), or -1 when
    // it is not there or the identity is empty.
    int FindByIdentity(const DeviceIdentity& identity);
    const std::string& StorePath() const { return storePath_; }

    // Lists one more device, made by `maker` at every listing, after all others, from the
    // next listing on and for as long as the returned handle is held; a maker may return
    // null for a device that is absent now. Code that brings devices of its own (the tests'
    // devices that fail on cue) adds them here; additions are listed in the order made.
    [[nodiscard]] AddedDevice Add(Maker maker);

private:
    void List();

    std::string storePath_;
    std::optional<std::vector<NetworkCameraEntry>> networkCameras_;
    std::vector<std::weak_ptr<const Maker>> added_;
    std::optional<std::vector<Device>> devices_;
    bool listed_ = false;
};
