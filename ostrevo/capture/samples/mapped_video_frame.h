#pragma once
// A sample's video frame mapped for reading, unmapped on every path. A sample of one
// field of an interlaced picture (alternate fields) holds half the rows its caps give:
// it is not mapped, since every reader here reads whole pictures. Any thread.

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>

class MappedVideoFrame {
public:
    explicit MappedVideoFrame(GstSample* sample)
    {
        GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
        GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
        if (caps && buffer && gst_video_info_from_caps(&info_, caps)
            && GST_VIDEO_INFO_INTERLACE_MODE(&info_) != GST_VIDEO_INTERLACE_MODE_ALTERNATE)
            mapped_ = gst_video_frame_map(&frame_, &info_, buffer, GST_MAP_READ);
    }
    ~MappedVideoFrame()
    {
        if (mapped_)
            gst_video_frame_unmap(&frame_);
    }
    MappedVideoFrame(const MappedVideoFrame&) = delete;
    MappedVideoFrame& operator=(const MappedVideoFrame&) = delete;

    bool Mapped() const { return mapped_; }
    const GstVideoInfo& Info() const { return info_; }
    GstVideoFrame& Frame() { return frame_; }
    int Width() const { return GST_VIDEO_INFO_WIDTH(&info_); }
    int Height() const { return GST_VIDEO_INFO_HEIGHT(&info_); }
    GstVideoFormat Format() const { return GST_VIDEO_INFO_FORMAT(&info_); }
    const uint8_t* Row(int y) const
    {
        return static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0))
            + static_cast<size_t>(y) * static_cast<size_t>(Stride());
    }
    int Stride() const { return GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0); }

private:
    GstVideoInfo info_{};
    GstVideoFrame frame_{};
    bool mapped_ = false;
};
