#pragma once
// The station's device enumeration: the machine's video capture devices in the device
// monitor's order, then the network cameras of the settings store (network_camera_list.h)
// by name, then the simulated devices when they are enabled, then the devices added in
// this process.

#include "ostrevo/capture/capture_device.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Every device, or nothing when there is no device at all (the enumeration is then
// unavailable, as an empty device category is). Window thread.
std::optional<std::vector<std::unique_ptr<CaptureDevice>>> EnumerateCaptureDevices();

// The position of the device with this identity (see device_identity.h), or -1 when it
// is not there or the identity is empty. Window thread.
int FindDeviceByIdentity(const DeviceIdentity& identity);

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
