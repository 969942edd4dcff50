/*
 * Lists and switches a V4L2 device's inputs by ioctl on a bare descriptor and offers them as a
 * crossbar. OpenV4l2Crossbar takes the source element's descriptor, duplicates it, lists the
 * inputs through the duplicate and moves both into the crossbar. Pin questions are then answered
 * from the stored list, and only Route talks to the driver. V4l2CaptureBusy uses the element's own
 * descriptor directly, as it needs it no longer than the call.
 */
#include "ostrevo/capture/v4l2_inputs.h"

#include "ostrevo/capture/connector_types.h"

#include <linux/videodev2.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Returns the plain ioctl result and leaves errno as the last try set it; V4l2CaptureBusy reads it
// straight afterwards.
int RetryIoctl(int fd, unsigned long request, void* argument)
{
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    // Neither view need end in a zero, so the loop stops where fewer characters than the searched
    // part remain.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (strncasecmp(text.data() + i, part.data(), part.size()) == 0)
            return true;
    return false;
}

} // namespace

std::vector<V4l2Input> EnumerateV4l2Inputs(int fd)
{
    std::vector<V4l2Input> inputs;
    // Drivers end the list with EINVAL; a descriptor that is no V4L2 device says ENOTTY.
    for (uint32_t index = 0; index < 256; ++index) {
        v4l2_input input{};
        input.index = index;
        if (RetryIoctl(fd, VIDIOC_ENUMINPUT, &input) < 0)
            break;
        const auto* name = reinterpret_cast<const char*>(input.name);
        // The driver's name field has a fixed size, and strnlen keeps the read inside it when no
        // zero is found.
        inputs.push_back({input.index, input.type, std::string(name, strnlen(name, sizeof input.name))});
    }
    return inputs;
}

int ConnectorTypeOfInput(uint32_t v4l2Type, std::string_view name)
{
    // The first match wins: type before name, S-Video before Component. An input named "Camera 1"
    // that is no tuner matches nothing and ends as composite.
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
    // A lone camera input leaves nothing to switch. A lone composite input still gives a crossbar
    // with one input pin.
    return !(inputs.size() == 1 && inputs.front().type == V4L2_INPUT_TYPE_CAMERA);
}

V4l2Crossbar::V4l2Crossbar(UniqueFd fd, std::vector<V4l2Input> inputs) : fd_(std::move(fd)), inputs_(std::move(inputs))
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
    // The output side has the single pin 0; other output numbers have no type.
    if (!isInput)
        return pin == 0 ? std::optional<int>(ConnectorType::kVideoDecoder) : std::nullopt;
    if (pin < 0 || pin >= static_cast<int>(inputs_.size()))
        return std::nullopt;
    const V4l2Input& input = inputs_[static_cast<size_t>(pin)];
    return ConnectorTypeOfInput(input.type, input.name);
}

bool V4l2Crossbar::Route(int outputPin, int inputPin)
{
    // The range test must come before the list is indexed, since pins arrive unchecked from the
    // caller.
    if (outputPin != 0 || inputPin < 0 || inputPin >= static_cast<int>(inputs_.size()))
        return false;
    int index = static_cast<int>(inputs_[static_cast<size_t>(inputPin)].index);
    // Every driver refusal becomes false here, so the caller cannot tell a busy card from one that
    // is gone.
    return RetryIoctl(fd_.Get(), VIDIOC_S_INPUT, &index) == 0;
}

namespace {

// The device descriptor a v4l2src holds from READY on, or -1.
int SourceDeviceFd(GstElement* source)
{
    if (!source || !g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device-fd"))
        return -1;
    // The starting value -1 means no open descriptor, which both callers test for with a check
    // below zero.
    int fd = -1;
    g_object_get(source, "device-fd", &fd, nullptr);
    return fd;
}

} // namespace

bool V4l2CaptureBusy(GstElement* source)
{
    const int fd = SourceDeviceFd(source);
    if (fd < 0)
        return false;
    // Asking for no buffers takes nothing, but is refused while another handle owns them.
    v4l2_requestbuffers request{};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // errno is looked at only after a failed call, since a successful one does not reset it.
    // Failures other than EBUSY count as not busy.
    return RetryIoctl(fd, VIDIOC_REQBUFS, &request) < 0 && errno == EBUSY;
}

std::unique_ptr<Crossbar> OpenV4l2Crossbar(GstElement* source)
{
    const int sourceFd = SourceDeviceFd(source);
    if (sourceFd < 0)
        return nullptr;
    // The close-on-exec flag keeps the duplicate from passing to programs this process starts.
    UniqueFd fd(fcntl(sourceFd, F_DUPFD_CLOEXEC, 0));
    if (!fd)
        return nullptr;
    std::vector<V4l2Input> inputs = EnumerateV4l2Inputs(fd.Get());
    // Leaving here closes the duplicate through its UniqueFd; the element's own descriptor stays
    // open.
    if (!InputsFormCrossbar(inputs))
        return nullptr;
    return std::make_unique<V4l2Crossbar>(std::move(fd), std::move(inputs));
}
