// libFuzzer target for the viewer's JPEG reader: every input is written to a file and
// read in both pixel layouts. A result must be consistent whatever the bytes: pixels
// only when loaded, with a block as large as its rows; no crash, no leak, no huge
// allocation.

#include "viewer/jpeg_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/load_jpeg_file_fuzz.XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

void Check(const DecodedImage& image)
{
    if (image.status != JpegLoadStatus::Loaded) {
        if (image.pixels)
            std::abort();
        return;
    }
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.sizeBytes > kMaxDecodedBytes
        || image.sizeBytes < int64_t{image.strideBytes} * image.height || image.strideBytes < image.width * 3)
        std::abort();
    // Touch the first and last byte: the block is as long as it says.
    volatile uint8_t sink = image.pixels[0];
    sink = image.pixels[static_cast<size_t>(image.sizeBytes - 1)];
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Check(LoadJpegFile(InputPath(), PixelLayout::PackedRgb));
    Check(LoadJpegFile(InputPath(), PixelLayout::PaddedBgr));
    return 0;
}
