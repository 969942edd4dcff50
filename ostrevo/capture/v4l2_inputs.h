#pragma once
// The video inputs of a V4L2 device, read and switched on its open file descriptor
// (VIDIOC_ENUMINPUT, VIDIOC_S_INPUT), presented as a crossbar with one "Video Decoder"
// output. A device with a single camera input has no crossbar.

#include "common/unique_handles.h"
#include "ostrevo/capture/capture_device.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct V4l2Input {
    uint32_t index = 0;
    uint32_t type = 0; // V4L2_INPUT_TYPE_*
    std::string name;
};

// The device's inputs in driver order; empty when the descriptor lists none.
std::vector<V4l2Input> EnumerateV4l2Inputs(int fd);

// The connector type an input counts as: a tuner is "Video Tuner", a name with "S-Video"
// or "SVideo" is "S-Video", "Composite" "Video Composite", "Component" "Video YRYBY";
// any other input counts as composite.
int ConnectorTypeOfInput(uint32_t v4l2Type, std::string_view name);

// True when the inputs make a crossbar worth switching.
bool InputsFormCrossbar(const std::vector<V4l2Input>& inputs);

class V4l2Crossbar final : public Crossbar {
public:
    // Takes over the descriptor (a duplicate of the source's, so it stays valid for this
    // object's life even when the pipeline closes its own).
    V4l2Crossbar(UniqueFd fd, std::vector<V4l2Input> inputs);

    bool PinCounts(int& outputCount, int& inputCount) override;
    std::optional<int> PinType(bool isInput, int pin) override;
    bool Route(int outputPin, int inputPin) override;

private:
    UniqueFd fd_;
    std::vector<V4l2Input> inputs_;
};

// True when the open v4l2src element's device streams for another user (its buffers
// belong to another file handle); false for other sources and free devices.
bool V4l2CaptureBusy(GstElement* source);

// The crossbar of a v4l2src element at READY or later, or nothing (another kind of
// source, a closed device, or a single camera input).
std::unique_ptr<Crossbar> OpenV4l2Crossbar(GstElement* source);
