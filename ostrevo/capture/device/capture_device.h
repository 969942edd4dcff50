#pragma once
// One video capture device as the catalog finds it: its name, the formats of its output,
// the source element that feeds a capture pipeline, and its crossbar (the input selector
// of a capture card) when it has one. Real V4L2 cameras and cards and the simulated
// devices implement it.
//
// Threads: the catalog and the pipeline build call it on the window thread;
// OpenCrossbar and the crossbar it returns are also used on the image worker's thread,
// each caller with its own crossbar object.

#include "ostrevo/capture/device/device_identity.h"
#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/media_types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a crossbar did with a route it was asked for.
enum class RouteOutcome {
    kRouted,
    kRefused,         // these pins cannot be joined
    kCannotSwitchNow, // the card keeps its input while it captures
    kDeviceGone,      // the device was unplugged or closed
};

// The input selector of a capture card: numbered input and output pins, each with a
// physical connector type (see connector_types.h), and the routing between them.
class Crossbar {
public:
    virtual ~Crossbar() = default;
    // Output and input pin counts; false when they cannot be read.
    virtual bool PinCounts(int& outputCount, int& inputCount) = 0;
    // The connector type of a pin; nothing when the pin cannot be read.
    virtual std::optional<int> PinType(bool isInput, int pin) = 0;
    // Routes an input pin to an output pin.
    virtual RouteOutcome Route(int outputPin, int inputPin) = 0;
};

// Held while a pipeline has the device open; releasing it frees the device.
class DeviceClaim {
public:
    virtual ~DeviceClaim() = default;
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // The name shown in the device list; nothing when it cannot be read.
    virtual std::optional<std::string> FriendlyName() const = 0;
    // What finds the device again after a restart or a replug; empty for devices that
    // are found by their position only.
    virtual DeviceIdentity Identity() const { return {}; }
    // The formats of the device's output; nothing when they cannot be read.
    virtual std::optional<std::vector<MediaType>> MediaTypes() const = 0;
    // A camera reached over the network: its stream may drop and come back at any time,
    // and it offers the one format its stream has.
    virtual bool IsNetworkStream() const { return false; }
    // A new source element (or bin) with one "src" pad producing the device's video.
    virtual GstElementPtr CreateSource(const char* name) const = 0;
    // Claims the device for one pipeline, given the source made by CreateSource once it is
    // open (READY); nothing when the device is in use elsewhere.
    virtual std::unique_ptr<DeviceClaim> Claim(GstElement* openSource) const = 0;
    // The crossbar in front of a source made by CreateSource (open, at least READY),
    // or nothing when the device has none.
    virtual std::unique_ptr<Crossbar> OpenCrossbar(GstElement* source) const = 0;
};
