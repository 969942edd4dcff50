#pragma once
// The picture size a JPEG states in its frame header. A camera that serves MJPEG over
// HTTP sends its pictures with no size in their media type; the size is in each picture.
// Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>

struct JpegSize {
    int width = 0;
    int height = 0;
};

// The width and height of the first frame header (any SOF marker) before the scan data;
// nothing when the data hold none.
std::optional<JpegSize> ReadJpegSize(const uint8_t* data, size_t size);
