// libFuzzer target for what the station reads of a camera's JPEG without decoding it: the
// walk over its segments (jpeg_markers.h), the size a picture states (ReadJpegSize) and
// the pass-through that stores a camera's picture as it came (WriteCameraJpeg), asked
// once for the size in the input's header and once for the size the picture states (see
// camera_jpeg_input.h). The walk gives segments in order, each within the bytes; a stated
// size is never empty; a stored picture is a JFIF file of the camera's segments that
// states the size it was stored for; a picture not kept writes nothing.

#include "common/unique_handles.h"
#include "fuzz/camera_jpeg_input.h"
#include "ostrevo/base/jpeg_markers.h"
#include "ostrevo/capture/samples/jpeg_size.h"
#include "ostrevo/pipeline/camera_jpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

// A stream that writes into memory; the memory goes with it.
class MemoryFile {
public:
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryFile()
    {
        file_.reset();
        std::free(data_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::FILE* Get() const { return file_.get(); }
    // What was written so far.
    std::span<const uint8_t> Written()
    {
        std::fflush(file_.get());
        return {reinterpret_cast<const uint8_t*>(data_), size_};
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    UniqueFile file_;
};

void CheckWalk(std::span<const uint8_t> jpeg)
{
    JpegSegments segments(jpeg.data(), jpeg.size());
    size_t previousEnd = 2;
    uint8_t lastMarker = 0;
    while (const std::optional<JpegSegment> segment = segments.Next()) {
        if (segment->begin < previousEnd || segment->end > jpeg.size()
            || segment->body != jpeg.data() + segment->begin + 4
            || segment->bodyLength != segment->end - segment->begin - 4 || jpeg[segment->begin] != 0xFF
            || jpeg[segment->begin + 1] != segment->marker)
            std::abort();
        if (segment->bodyLength > 0) {
            volatile uint8_t sink = segment->body[segment->bodyLength - 1];
            (void)sink;
        }
        if (const std::optional<JpegFrameHeader> header = ReadJpegFrameHeader(*segment))
            if (!IsJpegFrameHeader(segment->marker) || segment->bodyLength < 6 || header->width > 0xFFFF
                || header->height > 0xFFFF)
                std::abort();
        previousEnd = segment->end;
        lastMarker = segment->marker;
    }
    // A walk that was not cut short ended at a scan's header, and stays over.
    if ((!segments.Malformed() && lastMarker != kJpegStartOfScan) || segments.Next())
        std::abort();
    // A picture said to end whole holds an end-of-image marker.
    if (JpegEndsWhole(jpeg.data(), jpeg.size())) {
        constexpr uint8_t kEnd[] = {0xFF, kJpegEndOfImage};
        if (std::search(jpeg.begin(), jpeg.end(), std::begin(kEnd), std::end(kEnd)) == jpeg.end())
            std::abort();
    }
}

std::optional<JpegSize> Stated(std::span<const uint8_t> jpeg)
{
    const std::optional<JpegSize> size = ReadJpegSize(jpeg.data(), jpeg.size());
    if (size && (size->width < 1 || size->height < 1 || size->width > 0xFFFF || size->height > 0xFFFF))
        std::abort();
    return size;
}

void CheckStored(const std::vector<uint8_t>& jpeg, int width, int height, int quality)
{
    MemoryFile file;
    if (!file.Get())
        return;
    const CameraJpegWrite result = WriteCameraJpeg(file.Get(), jpeg, width, height, quality);
    const std::span<const uint8_t> stored = file.Written();
    if (result == CameraJpegWrite::kNotKept) {
        if (!stored.empty())
            std::abort();
        return;
    }
    // Memory takes every write.
    if (result != CameraJpegWrite::kWritten)
        std::abort();
    // A JFIF header of 20 bytes replaces the camera's application segments and comments.
    constexpr uint8_t kJfifStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
    if (stored.size() < sizeof kJfifStart + 2 || stored.size() > jpeg.size() + 20
        || !std::equal(std::begin(kJfifStart), std::end(kJfifStart), stored.begin())
        || stored[stored.size() - 2] != 0xFF || stored.back() != 0xD9)
        std::abort();
    const std::optional<JpegSize> storedSize = Stated(stored);
    const bool sized = width >= 1 && height >= 1;
    if (storedSize.has_value() != sized || (sized && (storedSize->width != width || storedSize->height != height)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    camera_jpeg_input::Input input;
    if (!camera_jpeg_input::Read({data, size}, input))
        return 0;
    CheckWalk(input.jpeg);
    const std::vector<uint8_t> jpeg(input.jpeg.begin(), input.jpeg.end());
    CheckStored(jpeg, input.width, input.height, input.quality);
    if (const std::optional<JpegSize> stated = Stated(input.jpeg))
        CheckStored(jpeg, stated->width, stated->height, input.quality);
    return 0;
}
