/*
 * Decides whether a sample may be used, and answers with the reason in words when it may not.
 * Check sorts samples by the first structure of their caps: image/jpeg is mapped and walked
 * segment by segment in CheckJpeg, and the rest is read as raw video whose planes CheckRaw
 * measures against the buffer. FollowStreamSize alone changes the object's state, and it runs
 * last, so a damaged or oversized picture neither settles the stream's size nor counts towards a
 * new one.
 */
#include "ostrevo/capture/samples/sample_check.h"

#include "common/checked_size.h"
#include "ostrevo/base/frame_limits.h"
#include "ostrevo/base/jpeg_markers.h"

namespace {

// Pictures become frames of 24 bits (and, for a few raw formats, of 32) a pixel.
constexpr int kCheckedBitCount = 24;

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string SizeText(PictureSize size)
{
    return SizeText(size.width, size.height);
}

// Every plane of the picture lies inside the buffer, where the buffer's own video
// description (strides and offsets of a device's memory) or else the caps place it.
bool PlanesInside(const GstVideoInfo& info, GstBuffer* buffer)
{
    const size_t bytes = gst_buffer_get_size(buffer);
    const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
    const GstVideoFormatInfo* format = info.finfo;
    const unsigned planes = meta ? meta->n_planes : GST_VIDEO_INFO_N_PLANES(&info);
    if (planes == 0 || planes > GST_VIDEO_MAX_PLANES)
        return false;
    // The total from the caps binds only the caps' own layout. A buffer with its own description
    // may pad or place its planes differently, so there each plane is measured by itself below.
    if (!meta && bytes < GST_VIDEO_INFO_SIZE(&info))
        return false;
    for (unsigned plane = 0; plane < planes; ++plane) {
        const int64_t stride = meta ? meta->stride[plane] : GST_VIDEO_INFO_PLANE_STRIDE(&info, plane);
        const size_t offset = meta ? meta->offset[plane] : GST_VIDEO_INFO_PLANE_OFFSET(&info, plane);
        // The plane's rows: the component stored first in it decides its subsampling.
        int component = 0;
        // In NV12 the second plane holds U and V in turn, and U, found first, gives its shape: for
        // 320 x 240 that is 120 rows of 160 x 2 = 320 bytes.
        for (unsigned c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format); ++c) {
            if (GST_VIDEO_FORMAT_INFO_PLANE(format, c) == plane) {
                component = static_cast<int>(c);
                break;
            }
        }
        const int rows = GST_VIDEO_FORMAT_INFO_SCALE_HEIGHT(format, component, GST_VIDEO_INFO_HEIGHT(&info));
        const int rowBytes = GST_VIDEO_FORMAT_INFO_SCALE_WIDTH(format, component, GST_VIDEO_INFO_WIDTH(&info))
            * GST_VIDEO_FORMAT_INFO_PSTRIDE(format, component);
        // This refuses negative strides too, so the product below has no negative factor.
        if (stride < rowBytes)
            return false;
        const std::optional<size_t> planeBytes = CheckedProduct({stride, rows});
        // The offset is compared first, because bytes - offset would wrap round if the offset were
        // larger. Unpadded I420 at 320 x 240 has its second plane at 76800 with 160 x 120 = 19200
        // bytes, which ends at 96000 of 115200.
        if (!planeBytes || offset > bytes || *planeBytes > bytes - offset)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> SampleCheck::Check(GstCaps* caps, GstBuffer* buffer)
{
    if (!caps || !buffer || gst_caps_get_size(caps) == 0)
        return "a picture without a format";
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (gst_structure_has_name(structure, "image/jpeg")) {
        // A size counts as given only when both sides are there; caps with a width alone are
        // treated as having none.
        std::optional<PictureSize> capsSize;
        PictureSize size;
        if (gst_structure_get_int(structure, "width", &size.width)
            && gst_structure_get_int(structure, "height", &size.height))
            capsSize = size;
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return "a picture that cannot be read";
        // The verdict is held until the buffer is unmapped, so the mapping ends whatever CheckJpeg
        // finds.
        std::optional<std::string> problem = CheckJpeg(map.data, map.size, capsSize);
        gst_buffer_unmap(buffer, &map);
        return problem;
    }
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps))
        return "a picture in a format that cannot be read";
    return CheckRaw(info, buffer);
}

std::optional<std::string> SampleCheck::CheckRaw(const GstVideoInfo& info, GstBuffer* buffer)
{
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (!FrameBytes(width, height, kCheckedBitCount))
        return "a picture of " + SizeText(width, height) + ", beyond what the station takes";
    if (GST_VIDEO_INFO_INTERLACE_MODE(&info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE)
        return "a picture of one field where whole pictures are taken";
    if (!PlanesInside(info, buffer))
        return "a picture of " + std::to_string(gst_buffer_get_size(buffer)) + " bytes where "
            + SizeText(width, height) + " needs " + std::to_string(GST_VIDEO_INFO_SIZE(&info));
    return std::nullopt;
}

std::optional<std::string> SampleCheck::CheckJpeg(const uint8_t* data, size_t size, std::optional<PictureSize> capsSize)
{
    std::optional<JpegFrameHeader> header;
    JpegSegments segments(data, size);
    bool scan = false;
    while (const std::optional<JpegSegment> segment = segments.Next()) {
        if (IsJpegFrameHeader(segment->marker)) {
            if (header)
                return "a picture with two frame headers";
            header = ReadJpegFrameHeader(*segment);
            if (!header)
                return "a picture with a damaged frame header";
        }
        // Assigned anew for each segment, so after the loop it tells whether the last one read was
        // the start of scan.
        scan = segment->marker == kJpegStartOfScan;
    }
    if (segments.Malformed() || !header || !scan)
        return "a picture that cannot be read";
    if (!JpegEndsWhole(data, size))
        return "a picture cut short";
    if (header->precision != 8 || (header->components != 1 && header->components != 3))
        return "a picture of " + std::to_string(header->components) + " components at "
            + std::to_string(header->precision) + " bits";
    const PictureSize claimed{header->width, header->height};
    if (!FrameBytes(claimed.width, claimed.height, kCheckedBitCount))
        return "a picture of " + SizeText(claimed) + ", beyond what the station takes";
    if (capsSize) {
        if (claimed != *capsSize)
            return "a picture of " + SizeText(claimed) + " in a stream of " + SizeText(*capsSize);
        return std::nullopt;
    }
    return FollowStreamSize(claimed);
}

std::optional<std::string> SampleCheck::FollowStreamSize(PictureSize claimed)
{
    // The first picture sets the size. A later one of that size ends a run of another size, so
    // only unbroken runs count.
    if (streamSize_ == PictureSize{} || claimed == streamSize_) {
        streamSize_ = claimed;
        candidateRun_ = 0;
        return std::nullopt;
    }
    if (claimed == candidate_) {
        ++candidateRun_;
    } else {
        candidate_ = claimed;
        candidateRun_ = 1;
    }
    // In a stream of 640 x 480, three pictures of 1280 x 720 in a row bring the run to 1, 2 and 3:
    // two are refused, and the third is accepted and becomes the stream's size.
    if (candidateRun_ >= kSizeChangeAgreement) {
        streamSize_ = claimed;
        candidateRun_ = 0;
        return std::nullopt;
    }
    return "a picture of " + SizeText(claimed) + " in a stream of " + SizeText(streamSize_);
}
