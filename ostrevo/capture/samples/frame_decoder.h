#pragma once
// Turns a grabbed sample, in the device's own format, into the station's frame: rows
// bottom-up and padded to four bytes, in the grabbed format of the requested depth
// (GRAY8, RGB15, BGR or BGRx; see sample_frame.h). Only the frames the image worker
// takes are decoded, so a device that delivers thirty frames a second costs one decode
// per frame used.
//
// JPEG (MJPEG cameras, listed as 24 bit) is decoded by libjpeg-turbo straight into the
// frame's rows as BGR, and the frame keeps a copy of the JPEG for saving; raw video in
// another format goes through a GstVideoConverter, made once and kept while the sample
// format stays the same; raw video already in the grabbed format is copied. One thread
// at a time.

#include "ostrevo/base/eighth_scale_picture.h"
#include "ostrevo/base/frame_buffer.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <optional>

struct JpegDecompressor;

class FrameDecoder {
public:
    // Frames come out in the grabbed format of this requested depth (GrabbedBitCount).
    explicit FrameDecoder(int requestedBitCount);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // The sample's picture; nothing when the sample cannot be read or decoded (a damaged
    // JPEG), or the memory cannot be had.
    std::optional<FrameBuffer> Decode(GstSample* sample);
    // A JPEG sample's picture at 1/8 scale (eighth_scale_decode.h), for measuring only;
    // nothing for a sample of another format or one that cannot be decoded.
    std::optional<EighthScalePicture> DecodeEighthScale(GstSample* sample);
    // A JPEG sample as a frame to measure only (FrameBuffer::IsMeasuredOnly): no pixels,
    // the camera's JPEG and its 1/8-scale picture; any other sample decoded in full.
    std::optional<FrameBuffer> DecodeToMeasure(GstSample* sample);
    // A JPEG sample as a frame to measure that a pane of this size shows: the same, with
    // its blocks taken from its picture decoded at the smallest scale that covers the
    // pane (scaled_decode.h), carried as FrameBuffer::shown; in full when the pane is
    // larger than half the picture or empty, or the sample is of another format.
    std::optional<FrameBuffer> DecodeToShow(GstSample* sample, PictureArea pane);

private:
    std::optional<FrameBuffer> DecodeJpeg(GstSample* sample);
    // A JPEG sample kept as it came, decoded at 1/8 without a pane, else for the pane.
    std::optional<FrameBuffer> DecodeKeptJpeg(GstSample* sample, std::optional<PictureArea> pane);
    std::optional<FrameBuffer> ConvertRaw(GstSample* sample);
    // The grabbed format's description of a picture like the input.
    GstVideoInfo GrabbedInfo(const GstVideoInfo& input) const;
    bool PrepareConverter(const GstVideoInfo& input);

    struct ConverterFree {
        void operator()(GstVideoConverter* converter) const { gst_video_converter_free(converter); }
    };

    GstVideoFormat grabbedFormat_;
    uint16_t grabbedBits_;
    std::unique_ptr<JpegDecompressor> jpeg_;
    std::unique_ptr<GstVideoConverter, ConverterFree> converter_;
    GstVideoInfo converterInput_{};
};
