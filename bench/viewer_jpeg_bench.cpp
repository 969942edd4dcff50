// Decoding an archive JPEG for the picture: the viewer's route (straight into padded
// blue-green-red rows), the literal route (RGB decode, SwapRedBlue, padding copy) and a
// bare libjpeg-turbo decode of the same file, at 640 × 480 and 1920 × 1080.

#include "common/jpeg_common.h"
#include "support/jpeg_test_files.h"
#include "viewer/jpeg_reader.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A camera-like picture: smooth light with some texture, saved as the station saves
// (quality 75, default sampling).
const std::string& ArchiveJpeg(int width, int height)
{
    static QTemporaryDir dir;
    static std::string paths[2];
    // One slot for each side of 1000 pixels of width: 640 takes paths[0], 1920 takes paths[1]. The
    // height plays no part, so a second size on the same side would get the file already written
    // for the first.
    std::string& path = paths[width > 1000 ? 1 : 0];
    // Only the first call for a slot writes the file; the later benchmarks decode the very same
    // bytes, which keeps their times comparable.
    if (path.empty()) {
        path = dir.path().toStdString() + "/" + std::to_string(width) + ".jpg";
        WriteTestJpeg(
            path, width, height,
            [width, height](int x, int y) {
                // Repeatable texture from 0 to 15: x = 1, y = 0 gives 7919 >> 3 = 989, and 989 &
                // 15 = 13.
                const int noise = ((x * 7919 + y * 104729) >> 3) & 15;
                // Red and green reach at most 199 + 15 = 214 and blue at most 63 + 100 = 163, so
                // no cast wraps.
                return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 200 / width + noise),
                                              static_cast<uint8_t>(y * 200 / height + noise),
                                              static_cast<uint8_t>(((x + y) & 63) + 100)};
            },
            75);
    }
    return path;
}

// libjpeg-turbo with its defaults (RGB out) into one unpadded block.
std::unique_ptr<uint8_t[]> BareDecode(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager error{};
    // Set before the decompressor is created, as creating it can already report errors through
    // this.
    cinfo.err = jpeg_std_error(&error.pub);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size is known only once decompression has started. At 640 wide with three
    // components a row takes 1920 bytes.
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    // Left uninitialized, as zeroing bytes that the decoder overwrites would add to the measured
    // time.
    auto pixels = std::make_unique_for_overwrite<uint8_t[]>(stride * cinfo.output_height);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels.get() + (first + i) * stride;
        // May deliver fewer rows than asked, so each pass starts again from output_scanline
        // instead of adding count.
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return pixels;
}

void SetFps(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareDecode(benchmark::State& state)
{
    // Fetched ahead of the loop, so writing the picture is not timed; opening and reading it are.
    const std::string& path = ArchiveJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BareDecode(path));
    SetFps(state);
}

void BM_ViewerDecodePaddedBgr(benchmark::State& state)
{
    const std::string& path = ArchiveJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadJpegFile(path, PixelLayout::PaddedBgr));
    SetFps(state);
}

void BM_RgbDecodeSwapAndPad(benchmark::State& state)
{
    const std::string& path = ArchiveJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        DecodedImage image = LoadJpegFile(path, PixelLayout::PackedRgb);
        // Works on the decoded pixels themselves, which the padding copy then reads.
        SwapRedBlue(image.pixels.get(), image.width, image.height);
        benchmark::DoNotOptimize(PadRowsToFourBytes(image.pixels.get(), image.width, image.height));
    }
    SetFps(state);
}

} // namespace

BENCHMARK(BM_BareDecode)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerDecodePaddedBgr)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RgbDecodeSwapAndPad)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
