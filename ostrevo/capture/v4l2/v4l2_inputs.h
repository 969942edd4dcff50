#pragma once
// The video inputs of a V4L2 device (VIDIOC_ENUMINPUT, VIDIOC_S_INPUT, VIDIOC_G_INPUT),
// presented as a crossbar with one "Video Decoder" output, and whether another user
// holds the device's buffers. A device with a single camera input has no crossbar.

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/v4l2/v4l2_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct V4l2Input {
    uint32_t index = 0;
    uint32_t type = 0; // V4L2_INPUT_TYPE_*
    std::string name;
};

// The device's inputs in driver order, up to the first index the driver refuses (EINVAL
// ends every list; a device that is gone or is no V4L2 device refuses the first).
std::vector<V4l2Input> EnumerateV4l2Inputs(V4l2Device& device);

// The connector type an input counts as: a tuner is "Video Tuner", a name with "S-Video"
// or "SVideo" is "S-Video", "Composite" "Video Composite", "Component" "Video YRYBY";
// any other input counts as composite.
int ConnectorTypeOfInput(uint32_t v4l2Type, std::string_view name);

// True when the inputs make a crossbar worth switching.
bool InputsFormCrossbar(const std::vector<V4l2Input>& inputs);

class V4l2Crossbar final : public Crossbar {
public:
    V4l2Crossbar(std::unique_ptr<V4l2Device> device, std::vector<V4l2Input> inputs);

    bool PinCounts(int& outputCount, int& inputCount) override;
    std::optional<int> PinType(bool isInput, int pin) override;
    // A card that refuses to switch while it captures (EBUSY) and shows another input
    // cannot switch now; one that is gone (ENODEV) says so; any other refusal is a
    // refused route.
    RouteOutcome Route(int outputPin, int inputPin) override;

private:
    std::unique_ptr<V4l2Device> device_;
    std::vector<V4l2Input> inputs_;
};

// The device's crossbar, or nothing when its inputs make none.
std::unique_ptr<Crossbar> V4l2CrossbarOf(std::unique_ptr<V4l2Device> device);

// True when another file handle owns the device's buffers (it streams for another user).
bool V4l2DeviceBusy(V4l2Device& device);

// The same for the device an open v4l2src element holds; false for other sources.
bool V4l2CaptureBusy(GstElement* source);

// The crossbar of a v4l2src element at READY or later, or nothing (another kind of
// source, a closed device, or a single camera input).
std::unique_ptr<Crossbar> OpenV4l2Crossbar(GstElement* source);
