// libFuzzer target for the sample check and the frame decoder: each input becomes one
// sample, with the media type and buffer a camera's stream could hand the station (see
// frame_decoder_input.h); the check judges it, and one decoder decodes it twice, the second time through the decompressor or
// converter it kept, then at 1/8 scale with the same decompressor, alone and as a frame
// only to be measured, and measures the blocks as the motion grid does; then as a frame
// shown in panes of a pixel, a quarter and a half of the stated size, whose picture must
// be of the scale that covers the pane and whose blocks come from it. A frame must be as large as its header says, of the
// size the sample states, and the same both times; blocks must cover the sample's size
// and come only from JPEG; no crash, no leak, no reference left behind.

#include "fuzz/frame_decoder_input.h"
#include "fuzz/gst_without_plugins.h"
#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/capture/samples/jpeg_size.h"
#include "ostrevo/capture/samples/sample_check.h"
#include "ostrevo/capture/samples/sample_frame.h"
#include "ostrevo/capture/samples/scaled_decode.h"
#include "ostrevo/pipeline/eighth_scale_cells.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using frame_decoder_input::Input;
using frame_decoder_input::Kind;

struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferUnref>;

GstCapsPtr CapsFor(const Input& input)
{
    if (input.kind == Kind::kJpegWithoutSize)
        return GstCapsPtr(gst_caps_new_empty_simple("image/jpeg"));
    if (input.kind == Kind::kJpegWithSize)
        return GstCapsPtr(gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, input.width, "height", G_TYPE_INT,
                                              input.height, nullptr));
    GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, input.rawFormat, "width", G_TYPE_INT,
                                        input.width, "height", G_TYPE_INT, input.height, "framerate",
                                        GST_TYPE_FRACTION, 30, 1, "interlace-mode", G_TYPE_STRING,
                                        input.interlaceMode, nullptr));
    // Fields that come one per buffer are a feature of the media type, as capture cards send them.
    if (std::strcmp(input.interlaceMode, "alternate") == 0)
        gst_caps_set_features(caps.get(), 0, gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr));
    return caps;
}

GstSamplePtr SampleFor(const Input& input)
{
    const BufferPtr buffer(input.buffer.empty() ? gst_buffer_new()
                                                : gst_buffer_new_memdup(input.buffer.data(), input.buffer.size()));
    const GstCapsPtr caps = CapsFor(input);
    // The sample takes references of its own.
    return GstSamplePtr(gst_sample_new(buffer.get(), caps.get(), nullptr, nullptr));
}

struct Size {
    int width = 0;
    int height = 0;
};

// The size the sample states: its media type's, or for JPEG without one, the picture's.
Size StatedSize(const Input& input)
{
    if (input.kind != Kind::kJpegWithoutSize)
        return {input.width, input.height};
    const std::optional<JpegSize> size = ReadJpegSize(input.buffer.data(), input.buffer.size());
    return size ? Size{size->width, size->height} : Size{};
}

void Check(const std::optional<FrameBuffer>& frame, const Input& input)
{
    if (!frame)
        return;
    const BitmapInfoHeader& header = frame->header();
    const Size size = StatedSize(input);
    if (!frame->HasPixels() || header.biWidth != size.width || header.biHeight != size.height
        || header.biBitCount != GrabbedBitCount(input.depth) || frame->stride() < 1)
        std::abort();
    // The header's byte count covers every row, and the pixels hold that many bytes.
    if (header.biSizeImage < static_cast<uint64_t>(frame->stride()) * static_cast<uint64_t>(header.biHeight)
        || frame->pixels.capacity() < header.biSizeImage)
        std::abort();
    volatile uint8_t sink = frame->pixels.data()[0];
    sink = frame->pixels.data()[header.biSizeImage - 1];
    (void)sink;
    // Only a camera's own JPEG is kept for saving, and exactly as it came.
    const bool jpeg = input.kind != Kind::kRaw;
    if (jpeg != static_cast<bool>(frame->cameraJpeg)
        || (jpeg && !std::equal(input.buffer.begin(), input.buffer.end(), frame->cameraJpeg->begin(),
                                frame->cameraJpeg->end())))
        std::abort();
}

void CheckBlocks(const std::optional<EighthScalePicture>& blocks, const Input& input)
{
    if (!blocks)
        return;
    const Size size = StatedSize(input);
    if (input.kind == Kind::kRaw || blocks->width != size.width || blocks->height != size.height
        || blocks->blocksAcross != (size.width + 7) / 8 || blocks->blocksDown != (size.height + 7) / 8
        || blocks->bgr.size() != static_cast<size_t>(blocks->blocksAcross) * blocks->blocksDown * 3)
        std::abort();
    CellAverages averages;
    const bool measured = ComputeCellAveragesFromBlocks(*blocks, averages);
    if (measured != (size.width >= kGridSize && size.height >= kGridSize))
        std::abort();
}

// A frame to show in the pane: in full (any sample), or the camera's JPEG with its picture
// at the scale that covers the pane, as large as it says, and blocks of the stated size.
void CheckShown(const std::optional<FrameBuffer>& frame, const Input& input, PictureArea pane)
{
    if (!frame)
        return;
    if (frame->HasPixels()) {
        Check(frame, input);
        return;
    }
    const Size size = StatedSize(input);
    if (!frame->IsMeasuredOnly() || !frame->shown || input.kind == Kind::kRaw
        || !std::equal(input.buffer.begin(), input.buffer.end(), frame->cameraJpeg->begin(), frame->cameraJpeg->end()))
        std::abort();
    const ScaledPicture& shown = *frame->shown;
    if (shown.denominator != ScaleCovering(size.width, size.height, pane)
        || shown.width != ScaledSide(size.width, shown.denominator)
        || shown.height != ScaledSide(size.height, shown.denominator)
        || !shown.Whole())
        std::abort();
    volatile uint8_t sink = shown.bgrx.data()[shown.Bytes() - 1];
    (void)sink;
    CheckBlocks(*frame->eighthScale, input);
}

// The picture's rows without their padding.
bool SamePicture(const FrameBuffer& first, const FrameBuffer& second)
{
    const BitmapInfoHeader& header = first.header();
    if (std::memcmp(&header, &second.header(), sizeof header) != 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(header.biWidth) * header.biBitCount / 8;
    const size_t stride = static_cast<size_t>(first.stride());
    for (size_t row = 0; row < static_cast<size_t>(header.biHeight); ++row)
        if (std::memcmp(first.pixels.data() + row * stride, second.pixels.data() + row * stride, rowBytes) != 0)
            return false;
    return true;
}

// GStreamer's converter takes part of the colour of an interleaved 4:2:0 picture of two
// lines from the picture it converted before: such a picture need not come out the same
// twice (a stale colour, not a fault of the decoder's).
bool ComesOutTheSameTwice(const Input& input)
{
    const bool halfHeightColour = input.kind == Kind::kRaw
        && (std::strcmp(input.rawFormat, "I420") == 0 || std::strcmp(input.rawFormat, "NV12") == 0);
    return !(halfHeightColour && input.height == 2 && std::strcmp(input.interlaceMode, "interleaved") == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartGstWithoutPlugins();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input;
    if (!frame_decoder_input::Read({data, size}, input))
        return 0;
    const GstSamplePtr sample = SampleFor(input);
    if (!sample)
        std::abort();
    // The check reads what the graph hands it; a stream keeps one check, whose size a
    // picture without one in its caps may settle.
    static SampleCheck check;
    check.Check(gst_sample_get_caps(sample.get()), gst_sample_get_buffer(sample.get()));
    FrameDecoder decoder(input.depth);
    const std::optional<FrameBuffer> first = decoder.Decode(sample.get());
    Check(first, input);
    const std::optional<FrameBuffer> second = decoder.Decode(sample.get());
    Check(second, input);
    if (first.has_value() != second.has_value()
        || (first && ComesOutTheSameTwice(input) && !SamePicture(*first, *second)))
        std::abort();
    CheckBlocks(decoder.DecodeEighthScale(sample.get()), input);
    // A frame to measure is the JPEG and its blocks without pixels, or any other sample in full.
    const std::optional<FrameBuffer> measured = decoder.DecodeToMeasure(sample.get());
    if (measured && measured->HasPixels()) {
        Check(measured, input);
    } else if (measured) {
        if (!measured->IsMeasuredOnly() || input.kind == Kind::kRaw
            || !std::equal(input.buffer.begin(), input.buffer.end(), measured->cameraJpeg->begin(),
                           measured->cameraJpeg->end()))
            std::abort();
        CheckBlocks(*measured->eighthScale, input);
    }
    const Size stated = StatedSize(input);
    const auto part = [](int side, int denominator) {
        return static_cast<int32_t>((int64_t{side} + denominator - 1) / denominator);
    };
    for (const PictureArea pane : {PictureArea{1, 1}, PictureArea{part(stated.width, 4), part(stated.height, 4)},
                                   PictureArea{part(stated.width, 2), part(stated.height, 2)}})
        CheckShown(decoder.DecodeToShow(sample.get(), pane), input, pane);
    return 0;
}
