/*
 * Walks the JPEG's segments up to the first frame header and takes the size from it.
 */
#include "ostrevo/capture/samples/jpeg_size.h"

#include "ostrevo/base/jpeg_markers.h"

std::optional<JpegSize> ReadJpegSize(const uint8_t* data, size_t size)
{
    JpegSegments segments(data, size);
    while (const std::optional<JpegSegment> segment = segments.Next()) {
        if (!IsJpegFrameHeader(segment->marker))
            continue;
        const std::optional<JpegFrameHeader> header = ReadJpegFrameHeader(*segment);
        // An unreadable header or a zero side ends the search; no later header is tried.
        if (!header || header->width < 1 || header->height < 1)
            return std::nullopt;
        return JpegSize{header->width, header->height};
    }
    return std::nullopt;
}
