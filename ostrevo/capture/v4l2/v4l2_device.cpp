/*
 * Sends each V4L2 request as an ioctl on one owned descriptor and hands the driver's answer back
 * as 0 or an errno value. The typed methods only pair a request code with its argument; Request
 * does the call for them.
 */
#include "ostrevo/capture/v4l2/v4l2_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>

int V4l2DescriptorDevice::Request(unsigned long request, void* argument)
{
    int result;
    // A signal can interrupt the ioctl before it is done, so EINTR is repeated here and does not
    // reach the callers.
    do {
        result = ioctl(fd_.Get(), request, argument);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

int V4l2DescriptorDevice::EnumerateInput(v4l2_input& input)
{
    return Request(VIDIOC_ENUMINPUT, &input);
}

int V4l2DescriptorDevice::SetInput(int index)
{
    return Request(VIDIOC_S_INPUT, &index);
}

int V4l2DescriptorDevice::GetInput(int& index)
{
    return Request(VIDIOC_G_INPUT, &index);
}

int V4l2DescriptorDevice::QueryStandard(v4l2_std_id& standard)
{
    return Request(VIDIOC_QUERYSTD, &standard);
}

int V4l2DescriptorDevice::SetStandard(v4l2_std_id standard)
{
    return Request(VIDIOC_S_STD, &standard);
}

int V4l2DescriptorDevice::RequestBuffers(v4l2_requestbuffers& request)
{
    return Request(VIDIOC_REQBUFS, &request);
}

std::unique_ptr<V4l2Device> OpenSourceV4l2Device(GstElement* source)
{
    if (!source || !g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device-fd"))
        return nullptr;
    int sourceFd = -1;
    g_object_get(source, "device-fd", &sourceFd, nullptr);
    if (sourceFd < 0)
        return nullptr;
    // The duplicate refers to the same open file as the element's descriptor, so the driver sees
    // one file handle, not a second user.
    UniqueFd fd(fcntl(sourceFd, F_DUPFD_CLOEXEC, 0));
    if (!fd)
        return nullptr;
    return std::make_unique<V4l2DescriptorDevice>(std::move(fd));
}
