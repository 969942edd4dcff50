/*
 * Turns one camera buffer into a reduced preview image. Decode accepts a buffer only if its media
 * type is JPEG, finds the picture's size, lets ScaleCovering pick a denominator, and copies the
 * reduced pixels into a QImage. The decompressor is kept from one call to the next and is touched
 * only under the mutex.
 */
#include "ostrevo/capture/graph/scaled_preview.h"

#include "ostrevo/capture/samples/jpeg_size.h"
#include "ostrevo/capture/samples/scaled_decode.h"

#include <cstring>

namespace {

// The picture's size as its media type states it, or as the picture does where the media
// type has none (MJPEG over HTTP).
JpegSize StatedSize(const GstStructure* structure, const uint8_t* data, size_t size)
{
    JpegSize stated;
    // Both values must be stated; a width without a height is dropped, and the picture's own
    // header then gives both.
    if (gst_structure_get_int(structure, "width", &stated.width) && gst_structure_get_int(structure, "height", &stated.height))
        return stated;
    return ReadJpegSize(data, size).value_or(JpegSize{});
}

} // namespace

ScaledPreview::~ScaledPreview()
{
    std::lock_guard lock(mutex_);
    jpeg_.reset();
}

QImage ScaledPreview::Decode(const GstCaps* caps, GstBuffer* buffer, PictureArea area)
{
    if (!caps || !buffer || gst_caps_get_size(caps) == 0 || area.Empty())
        return {};
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (!gst_structure_has_name(structure, "image/jpeg"))
        return {};
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    const JpegSize size = StatedSize(structure, map.data, map.size);
    const int denominator = ScaleCovering(size.width, size.height, area);
    ScaledPicture picture;
    bool decoded = false;
    // Denominator 1 leaves decoded false, so the caller gets a null image.
    if (denominator != 1) {
        std::lock_guard lock(mutex_);
        if (!jpeg_) {
            jpeg_ = std::make_unique<JpegDecompressor>();
            // A damaged picture is skipped, not reported.
            jpeg_->error.pub.output_message = [](j_common_ptr) {};
        }
        decoded = DecodeScaled(*jpeg_, map.data, map.size, size.width, size.height, denominator, picture);
    }
    gst_buffer_unmap(buffer, &map);
    if (!decoded)
        return {};
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Source rows are packed at four bytes a pixel: at width 640 a row takes 2560 bytes and row 2
    // starts at byte 5120.
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.bgrx.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
    return image;
}
