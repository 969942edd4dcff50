/*
 * Turns the input list of a V4L2 device into a crossbar whose input pins are positions in that
 * list and whose only output is pin 0. V4l2CrossbarOf reads the list once and moves it into the
 * crossbar with the device, so pin questions are answered from memory and only Route goes to the
 * driver. The busy test stands apart from this and works through a buffer request. The two
 * functions that take a GStreamer element first get their own device object from it.
 */
#include "ostrevo/capture/v4l2/v4l2_inputs.h"

#include "ostrevo/capture/device/connector_types.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    // The bound keeps each comparison inside the view, which need not end in a zero. For
    // "Component" (9) in "YPbPr Component" (15) the starts 0 to 6 are tried, and 6 matches.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (strncasecmp(text.data() + i, part.data(), part.size()) == 0)
            return true;
    return false;
}

} // namespace

std::vector<V4l2Input> EnumerateV4l2Inputs(V4l2Device& device)
{
    std::vector<V4l2Input> inputs;
    // The limit ends the loop even if a driver never refuses an index.
    for (uint32_t index = 0; index < 256; ++index) {
        v4l2_input input{};
        input.index = index;
        if (device.EnumerateInput(input) != 0)
            break;
        const auto* name = reinterpret_cast<const char*>(input.name);
        // A name that fills the whole field may lack a closing zero; strnlen then stops at the
        // field's end.
        inputs.push_back({input.index, input.type, std::string(name, strnlen(name, sizeof input.name))});
    }
    return inputs;
}

int ConnectorTypeOfInput(uint32_t v4l2Type, std::string_view name)
{
    // The type is tested before the name, so a tuner stays a tuner whatever its name says.
    if (v4l2Type == V4L2_INPUT_TYPE_TUNER)
        return ConnectorType::kVideoTuner;
    if (ContainsIgnoringCase(name, "S-Video") || ContainsIgnoringCase(name, "SVideo"))
        return ConnectorType::kVideoSVideo;
    if (ContainsIgnoringCase(name, "Component"))
        return ConnectorType::kVideoYRYBY;
    return ConnectorType::kVideoComposite;
}

bool InputsFormCrossbar(const std::vector<V4l2Input>& inputs)
{
    if (inputs.empty())
        return false;
    // One camera input gives false; a single input of another type, or two camera inputs, still
    // give a crossbar.
    return !(inputs.size() == 1 && inputs.front().type == V4L2_INPUT_TYPE_CAMERA);
}

V4l2Crossbar::V4l2Crossbar(std::unique_ptr<V4l2Device> device, std::vector<V4l2Input> inputs)
    : device_(std::move(device)), inputs_(std::move(inputs))
{
}

bool V4l2Crossbar::PinCounts(int& outputCount, int& inputCount)
{
    outputCount = 1;
    inputCount = static_cast<int>(inputs_.size());
    return true;
}

std::optional<int> V4l2Crossbar::PinType(bool isInput, int pin)
{
    if (!isInput)
        return pin == 0 ? std::optional<int>(ConnectorType::kVideoDecoder) : std::nullopt;
    if (pin < 0 || pin >= static_cast<int>(inputs_.size()))
        return std::nullopt;
    const V4l2Input& input = inputs_[static_cast<size_t>(pin)];
    return ConnectorTypeOfInput(input.type, input.name);
}

RouteOutcome V4l2Crossbar::Route(int outputPin, int inputPin)
{
    if (outputPin != 0 || inputPin < 0 || inputPin >= static_cast<int>(inputs_.size()))
        return RouteOutcome::kRefused;
    // The driver is given the index stored with the entry, while the pin only selects the entry.
    const auto index = static_cast<int>(inputs_[static_cast<size_t>(inputPin)].index);
    switch (device_->SetInput(index)) {
    case 0:
        return RouteOutcome::kRouted;
    case ENODEV:
        return RouteOutcome::kDeviceGone;
    case EBUSY: {
        // Asking a card that keeps its input while it captures for the input it shows
        // is no failure.
        int current = -1;
        // With input 1 showing and the driver answering EBUSY, a request for input 1 counts as
        // routed and one for input 0 as not possible now. If the current input cannot be read, the
        // answer is also not possible now.
        return device_->GetInput(current) == 0 && current == index ? RouteOutcome::kRouted
                                                                   : RouteOutcome::kCannotSwitchNow;
    }
    default:
        return RouteOutcome::kRefused;
    }
}

std::unique_ptr<Crossbar> V4l2CrossbarOf(std::unique_ptr<V4l2Device> device)
{
    if (!device)
        return nullptr;
    std::vector<V4l2Input> inputs = EnumerateV4l2Inputs(*device);
    if (!InputsFormCrossbar(inputs))
        return nullptr;
    return std::make_unique<V4l2Crossbar>(std::move(device), std::move(inputs));
}

bool V4l2DeviceBusy(V4l2Device& device)
{
    // Asking for no buffers takes nothing, but is refused while another handle owns them.
    v4l2_requestbuffers request{};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // Only EBUSY counts as busy; a device that fails in another way is reported as not busy.
    return device.RequestBuffers(request) == EBUSY;
}

bool V4l2CaptureBusy(GstElement* source)
{
    const std::unique_ptr<V4l2Device> device = OpenSourceV4l2Device(source);
    return device && V4l2DeviceBusy(*device);
}

std::unique_ptr<Crossbar> OpenV4l2Crossbar(GstElement* source)
{
    return V4l2CrossbarOf(OpenSourceV4l2Device(source));
}
