#include "ostrevo/capture/samples/frame_decoder.h"

#include "common/unique_handles.h"
#include "ostrevo/capture/samples/eighth_scale_decode.h"
#include "ostrevo/capture/samples/jpeg_size.h"
#include "ostrevo/capture/samples/mapped_video_frame.h"
#include "ostrevo/capture/samples/scaled_decode.h"
#include "ostrevo/capture/samples/sample_frame.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>

namespace {

struct BufferUnref {
    void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GstBuffer, BufferUnref>;

// A buffer mapped for reading, unmapped on every path.
class MappedBuffer {
public:
    explicit MappedBuffer(GstBuffer* buffer) : buffer_(buffer)
    {
        mapped_ = buffer_ && gst_buffer_map(buffer_, &map_, GST_MAP_READ);
    }
    ~MappedBuffer()
    {
        if (mapped_)
            gst_buffer_unmap(buffer_, &map_);
    }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    bool Mapped() const { return mapped_; }
    const uint8_t* Data() const { return map_.data; }
    size_t Size() const { return map_.size; }

private:
    GstBuffer* buffer_;
    GstMapInfo map_{};
    bool mapped_ = false;
};

// Decodes a whole and sound JPEG of exactly the frame's size into the frame's rows as
// BGR, the top row last. The library's fatal errors jump back into this function, so it holds no object
// with a destructor; a damaged picture leaves the decompressor ready for the next one.
bool ReadJpegBottomUp(JpegDecompressor& jpeg, const uint8_t* data, size_t size, FrameBuffer& frame)
{
    jpeg_decompress_struct& cinfo = jpeg.cinfo;
    if (setjmp(jpeg.error.jump)) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    if (!cinfo.mem)
        jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    // As quick as the usual MJPEG decoders, and as exact as a camera picture needs.
    cinfo.dct_method = JDCT_IFAST;
    // Colour is sampled at half the resolution in camera pictures and again in the saved
    // ones: smoothing it on the way through would be lost in the next encoding.
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const BitmapInfoHeader& header = frame.header();
    if (cinfo.output_width != static_cast<JDIMENSION>(header.biWidth)
        || cinfo.output_height != static_cast<JDIMENSION>(header.biHeight) || cinfo.output_components != 3) {
        jpeg_abort_decompress(&cinfo);
        return false;
    }
    constexpr JDIMENSION kRowsPerCall = 16;
    const size_t stride = static_cast<size_t>(frame.stride());
    const size_t rowBytes = static_cast<size_t>(header.biWidth) * 3;
    uint8_t* const pixels = frame.pixels.data();
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = pixels + static_cast<size_t>(cinfo.output_height - 1 - (first + i)) * stride;
            if (stride > rowBytes)
                std::memset(rows[i] + rowBytes, 0, stride - rowBytes);
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    // A picture cut short or corrupt comes out partly grey: as a frame that changed
    // it would count as motion, so it is no frame.
    return cinfo.err->num_warnings == 0;
}

// Turns a top-down frame bottom-up in place.
void FlipRows(FrameBuffer& frame)
{
    const size_t stride = static_cast<size_t>(frame.stride());
    const int height = frame.header().biHeight;
    uint8_t* const pixels = frame.pixels.data();
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* const topRow = pixels + static_cast<size_t>(top) * stride;
        std::swap_ranges(topRow, topRow + stride, pixels + static_cast<size_t>(bottom) * stride);
    }
}

GstVideoFormat GrabbedVideoFormat(int requestedBitCount)
{
    const char* name = GrabberFormatForDepth(requestedBitCount);
    return name ? gst_video_format_from_string(name) : GST_VIDEO_FORMAT_UNKNOWN;
}

// The picture's size as the sample's media type states it; MJPEG over HTTP comes
// without one there, and each picture has one of its own.
std::pair<int, int> JpegSampleSize(GstSample* sample, const uint8_t* data, size_t size)
{
    const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0;
    int height = 0;
    if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height))
        return {width, height};
    const std::optional<JpegSize> picture = ReadJpegSize(data, size);
    return picture ? std::pair{picture->width, picture->height} : std::pair{0, 0};
}

bool IsJpegSample(GstSample* sample)
{
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    return caps && gst_caps_get_size(caps) > 0 && gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
}

} // namespace

FrameDecoder::FrameDecoder(int requestedBitCount)
    : grabbedFormat_(GrabbedVideoFormat(requestedBitCount)),
      grabbedBits_(static_cast<uint16_t>(GrabbedBitCount(requestedBitCount))),
      jpeg_(std::make_unique<JpegDecompressor>())
{
    // A damaged frame is skipped, not reported: the library's warnings are not printed.
    jpeg_->error.pub.output_message = [](j_common_ptr) {};
}

FrameDecoder::~FrameDecoder() = default;

std::optional<FrameBuffer> FrameDecoder::Decode(GstSample* sample)
{
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    if (!caps || gst_caps_get_size(caps) == 0 || grabbedBits_ == 0)
        return std::nullopt;
    if (gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg"))
        return DecodeJpeg(sample);
    return ConvertRaw(sample);
}

std::optional<FrameBuffer> FrameDecoder::DecodeJpeg(GstSample* sample)
{
    // JPEG is listed as 24 bit only.
    if (grabbedFormat_ != GST_VIDEO_FORMAT_BGR)
        return std::nullopt;
    const MappedBuffer data(gst_sample_get_buffer(sample));
    if (!data.Mapped())
        return std::nullopt;
    const auto [width, height] = JpegSampleSize(sample, data.Data(), data.Size());
    if (width < 1 || height < 1)
        return std::nullopt;
    FrameBuffer frame = FrameBuffer::Create(width, height, grabbedBits_);
    if (!frame.HasPixels() || !ReadJpegBottomUp(*jpeg_, data.Data(), data.Size(), frame))
        return std::nullopt;
    frame.cameraJpeg = std::make_shared<const std::vector<uint8_t>>(data.Data(), data.Data() + data.Size());
    return frame;
}

std::optional<EighthScalePicture> FrameDecoder::DecodeEighthScale(GstSample* sample)
{
    if (!IsJpegSample(sample))
        return std::nullopt;
    const MappedBuffer data(gst_sample_get_buffer(sample));
    if (!data.Mapped())
        return std::nullopt;
    const auto [width, height] = JpegSampleSize(sample, data.Data(), data.Size());
    EighthScalePicture picture;
    if (!::DecodeEighthScale(*jpeg_, data.Data(), data.Size(), width, height, picture))
        return std::nullopt;
    return picture;
}

std::optional<FrameBuffer> FrameDecoder::DecodeToMeasure(GstSample* sample)
{
    return DecodeKeptJpeg(sample, std::nullopt);
}

std::optional<FrameBuffer> FrameDecoder::DecodeToShow(GstSample* sample, PictureArea pane)
{
    return DecodeKeptJpeg(sample, pane);
}

std::optional<FrameBuffer> FrameDecoder::DecodeKeptJpeg(GstSample* sample, std::optional<PictureArea> pane)
{
    if (!IsJpegSample(sample))
        return Decode(sample);
    // JPEG is listed as 24 bit only.
    if (grabbedFormat_ != GST_VIDEO_FORMAT_BGR)
        return std::nullopt;
    const MappedBuffer data(gst_sample_get_buffer(sample));
    if (!data.Mapped())
        return std::nullopt;
    const auto [width, height] = JpegSampleSize(sample, data.Data(), data.Size());
    FrameBuffer frame;
    if (!pane) {
        auto picture = std::make_shared<EighthScalePicture>();
        if (!::DecodeEighthScale(*jpeg_, data.Data(), data.Size(), width, height, *picture))
            return std::nullopt;
        frame.eighthScale = std::move(picture);
    } else {
        const int denominator = ScaleCovering(width, height, *pane);
        if (denominator == 1)
            return DecodeJpeg(sample);
        auto shown = std::make_shared<ScaledPicture>();
        if (!DecodeScaled(*jpeg_, data.Data(), data.Size(), width, height, denominator, *shown))
            return std::nullopt;
        auto blocks = std::make_shared<EighthScalePicture>(BlocksOf(*shown, width, height));
        if (blocks->bgr.empty())
            return std::nullopt;
        frame.eighthScale = std::move(blocks);
        frame.shown = std::move(shown);
    }
    frame.header() = MakeBitmapHeader(width, height, grabbedBits_);
    frame.cameraJpeg = std::make_shared<const std::vector<uint8_t>>(data.Data(), data.Data() + data.Size());
    return frame;
}

std::optional<FrameBuffer> FrameDecoder::ConvertRaw(GstSample* sample)
{
    GstVideoInfo input;
    if (!gst_video_info_from_caps(&input, gst_sample_get_caps(sample)))
        return std::nullopt;
    if (GST_VIDEO_INFO_FORMAT(&input) == grabbedFormat_)
        return FrameFromSample(sample);
    if (!PrepareConverter(input))
        return std::nullopt;
    MappedVideoFrame source(sample);
    if (!source.Mapped())
        return std::nullopt;

    const int width = GST_VIDEO_INFO_WIDTH(&input);
    const int height = GST_VIDEO_INFO_HEIGHT(&input);
    FrameBuffer frame = FrameBuffer::Create(width, height, grabbedBits_);
    if (!frame.HasPixels())
        return std::nullopt;
    // The converter writes top-down rows with the frame's stride straight into its
    // pixels; the frame owns the memory, the wrapping buffer only lends it.
    GstVideoInfo output = GrabbedInfo(input);
    GST_VIDEO_INFO_PLANE_STRIDE(&output, 0) = frame.stride();
    GST_VIDEO_INFO_PLANE_OFFSET(&output, 0) = 0;
    GST_VIDEO_INFO_SIZE(&output) = frame.header().biSizeImage;
    const BufferPtr target(gst_buffer_new_wrapped_full(GstMemoryFlags(0), frame.pixels.data(),
                                                       frame.pixels.capacity(), 0, frame.header().biSizeImage,
                                                       nullptr, nullptr));
    GstVideoFrame targetFrame;
    if (!target || !gst_video_frame_map(&targetFrame, &output, target.get(), GST_MAP_WRITE))
        return std::nullopt;
    gst_video_converter_frame(converter_.get(), &source.Frame(), &targetFrame);
    gst_video_frame_unmap(&targetFrame);
    FlipRows(frame);
    return frame;
}

GstVideoInfo FrameDecoder::GrabbedInfo(const GstVideoInfo& input) const
{
    GstVideoInfo output;
    gst_video_info_set_interlaced_format(&output, grabbedFormat_, GST_VIDEO_INFO_INTERLACE_MODE(&input),
                                         GST_VIDEO_INFO_WIDTH(&input), GST_VIDEO_INFO_HEIGHT(&input));
    // The converter converts pixels only: rate and aspect stay the input's.
    GST_VIDEO_INFO_FPS_N(&output) = GST_VIDEO_INFO_FPS_N(&input);
    GST_VIDEO_INFO_FPS_D(&output) = GST_VIDEO_INFO_FPS_D(&input);
    GST_VIDEO_INFO_PAR_N(&output) = GST_VIDEO_INFO_PAR_N(&input);
    GST_VIDEO_INFO_PAR_D(&output) = GST_VIDEO_INFO_PAR_D(&input);
    return output;
}

bool FrameDecoder::PrepareConverter(const GstVideoInfo& input)
{
    if (converter_ && gst_video_info_is_equal(&converterInput_, &input))
        return true;
    converter_.reset();
    GstVideoInfo output = GrabbedInfo(input);
    converterInput_ = input;
    // The converter keeps copies of both descriptions; each conversion follows the
    // strides of the frames it is given.
    converter_.reset(gst_video_converter_new(&converterInput_, &output, nullptr));
    return converter_ != nullptr;
}
