#pragma once
// The V4L2 requests the station makes of a capture device: listing and switching its
// inputs, its video standard, and whether another user holds its buffers. Each answers
// 0 or the error number the driver gave (EINVAL, EBUSY, ENODEV, ENOTTY, ...), so the
// callers' decisions can be tried against any driver's answers. One thread at a time.

#include "common/unique_handles.h"

#include <gst/gst.h>
#include <linux/videodev2.h>

#include <memory>

class V4l2Device {
public:
    virtual ~V4l2Device() = default;
    // VIDIOC_ENUMINPUT of input.index.
    virtual int EnumerateInput(v4l2_input& input) = 0;
    // VIDIOC_S_INPUT, VIDIOC_G_INPUT.
    virtual int SetInput(int index) = 0;
    virtual int GetInput(int& index) = 0;
    // VIDIOC_QUERYSTD (the standards the input's signal may be), VIDIOC_S_STD.
    virtual int QueryStandard(v4l2_std_id& standard) = 0;
    virtual int SetStandard(v4l2_std_id standard) = 0;
    // VIDIOC_REQBUFS.
    virtual int RequestBuffers(v4l2_requestbuffers& request) = 0;
};

// The device behind an open descriptor, which it owns.
class V4l2DescriptorDevice final : public V4l2Device {
public:
    explicit V4l2DescriptorDevice(UniqueFd fd) : fd_(std::move(fd)) {}

    int EnumerateInput(v4l2_input& input) override;
    int SetInput(int index) override;
    int GetInput(int& index) override;
    int QueryStandard(v4l2_std_id& standard) override;
    int SetStandard(v4l2_std_id standard) override;
    int RequestBuffers(v4l2_requestbuffers& request) override;

private:
    int Request(unsigned long request, void* argument);

    UniqueFd fd_;
};

// The device a v4l2src element has open (from READY on), on a duplicate of its
// descriptor so it stays valid when the element closes its own; nothing for other
// sources and closed devices.
std::unique_ptr<V4l2Device> OpenSourceV4l2Device(GstElement* source);
