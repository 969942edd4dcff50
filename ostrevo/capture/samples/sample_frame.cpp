/*
 * Turns mapped samples into pictures that own their pixels, and ties device depths to grabbed
 * formats. The three format tables must agree: a depth of 12 asks for BGR, is announced as 24
 * bits, and a BGR sample then makes a 24-bit frame. Both picture functions map the sample first
 * and give an empty result for a format outside their table.
 */
#include "ostrevo/capture/samples/sample_frame.h"

#include "ostrevo/capture/samples/mapped_video_frame.h"

#include <cstring>

namespace {

int GrabbedBits(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_GRAY8:
        return 8;
    // Fifteen bits of colour are stored in two bytes, and the row copy needs the stored size.
    case GST_VIDEO_FORMAT_RGB15:
        return 16;
    case GST_VIDEO_FORMAT_BGR:
        return 24;
    case GST_VIDEO_FORMAT_BGRx:
        return 32;
    default:
        return 0;
    }
}

} // namespace

const char* GrabberFormatForDepth(int bitCount)
{
    switch (bitCount) {
    case 8:
        return "GRAY8";
    case 9:
    case 12:
    case 24:
        return "BGR";
    case 16:
        return "RGB15";
    case 32:
        return "BGRx";
    default:
        return nullptr;
    }
}

int GrabbedBitCount(int bitCount)
{
    switch (bitCount) {
    case 8:
    case 16:
    case 24:
    case 32:
        return bitCount;
    case 9:
    case 12:
        return 24;
    default:
        return 0;
    }
}

std::optional<FrameBuffer> FrameFromSample(GstSample* sample)
{
    const MappedVideoFrame source(sample);
    if (!source.Mapped())
        return std::nullopt;
    const int bits = GrabbedBits(source.Format());
    if (bits == 0)
        return std::nullopt;
    const int width = source.Width();
    const int height = source.Height();
    FrameBuffer frame = FrameBuffer::Create(width, height, static_cast<uint16_t>(bits));
    if (!frame.HasPixels())
        return std::nullopt;

    // The two lengths differ when a row does not fill whole groups of four bytes: 321 BGR pixels
    // take 963 bytes in a stride of 964, which leaves one byte of padding.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bits / 8);
    const size_t stride = static_cast<size_t>(frame.stride());
    uint8_t* target = frame.pixels.data();
    for (int y = 0; y < height; ++y) {
        // Row 0 of 240 goes to row 239, which turns the picture bottom-up.
        uint8_t* row = target + static_cast<size_t>(height - 1 - y) * stride;
        std::memcpy(row, source.Row(y), rowBytes);
        if (stride > rowBytes)
            std::memset(row + rowBytes, 0, stride - rowBytes);
    }
    return frame;
}

QImage PreviewImageFromSample(GstSample* sample)
{
    const MappedVideoFrame source(sample);
    if (!source.Mapped())
        return {};
    QImage::Format format;
    switch (source.Format()) {
    case GST_VIDEO_FORMAT_GRAY8:
        format = QImage::Format_Grayscale8;
        break;
    case GST_VIDEO_FORMAT_RGB15:
        format = QImage::Format_RGB555;
        break;
    case GST_VIDEO_FORMAT_BGR:
        format = QImage::Format_BGR888;
        break;
    case GST_VIDEO_FORMAT_BGRx:
        format = QImage::Format_RGB32;
        break;
    default:
        return {};
    }
    // This image only borrows the mapped rows, so the deep copy has to be made while source is
    // still in scope.
    const QImage wrapped(source.Row(0), source.Width(), source.Height(), source.Stride(), format);
    return wrapped.copy();
}
