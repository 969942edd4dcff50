#pragma once
// The station's device enumeration: the machine's video capture devices in the device
// monitor's order, then the network cameras of the settings store (network_camera_list.h)
// by name, then the simulated devices when they are enabled, then the devices added in
// this process.

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/network/network_camera_list.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every device, with these network cameras, or nothing when there is no device at all
// (the enumeration is then unavailable, as an empty device category is). Window thread.
std::optional<std::vector<std::unique_ptr<CaptureDevice>>> EnumerateCaptureDevices(
    const std::vector<NetworkCameraEntry>& networkCameras = {});

// The device list of one station, with the network cameras of its own settings store.
// The store is read when the list is refreshed (the devices listed for the person, the
// device watch's news, a changed list of network cameras), never at a lookup: a store
// another program holds locked costs its wait once per listing, not once per question.
// Window thread.
class DeviceCatalog {
public:
    // An empty path: a station without a store, which lists no network cameras.
    explicit DeviceCatalog(std::string storePath) : storePath_(std::move(storePath)) {}

    // Reads the network cameras from the store again.
    void Refresh();
    // Every device, made afresh, with the network cameras last read (read now if never).
    std::optional<std::vector<std::unique_ptr<CaptureDevice>>> Enumerate();
    // The position of the device with this identity (see device_identity.h), or -1 when
    // it is not there or the identity is empty.
    int FindByIdentity(const DeviceIdentity& identity);
    const std::string& StorePath() const { return storePath_; }

private:
    std::string storePath_;
    std::optional<std::vector<NetworkCameraEntry>> networkCameras_;
};

// Lists one more device, made afresh for every enumeration, after all others for as long
// as the object lives. Code in this process that brings devices of its own (the tests'
// devices that fail on cue) adds them through it; additions are listed in the order they
// were made. Any thread.
class AddedCaptureDevice {
public:
    using Maker = std::function<std::unique_ptr<CaptureDevice>()>;

    explicit AddedCaptureDevice(Maker maker);
    ~AddedCaptureDevice();
    AddedCaptureDevice(const AddedCaptureDevice&) = delete;
    AddedCaptureDevice& operator=(const AddedCaptureDevice&) = delete;

private:
    Maker maker_;
};
