// What measuring a camera's JPEG costs the image worker when the picture is only measured
// and stored as it came: its 1/8-scale decode and the motion grid's cell averages from
// its blocks, next to the full decode of the same picture, in one run. 1920 x 1080 at
// quality 85, colour sampled 2 x 2, as a camera sends it: a ball on black, mostly empty
// blocks (the benchmark camera of bench/measured_frames_cpu.sh), and a busy pinwheel with
// noise. The 1/8-scale decode is the floor of a measured frame: the library still
// decodes every coefficient of every block. After the tables, each time as a multiple of
// the full decode's.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/eighth_scale_cells.h"
#include "support/file_bytes.h"
#include "support/jpeg_sample.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

enum Picture { kBall, kBusy };

TestPixelFn PixelsOf(Picture picture)
{
    if (picture == kBall)
        return [](int x, int y) {
            const int dx = x - 700;
            const int dy = y - 400;
            const uint8_t lit = dx * dx + dy * dy < 90 * 90 ? 255 : 0;
            return std::array<uint8_t, 3>{lit, lit, lit};
        };
    auto random = std::make_shared<std::mt19937>(7);
    return [random](int x, int y) {
        const double angle = std::atan2(y - kHeight / 2.0, x - kWidth / 2.0);
        const int ray = static_cast<int>(std::floor((angle + std::numbers::pi) / (2 * std::numbers::pi) * 48));
        const int grain = static_cast<int>((*random)() % 32);
        return ray % 2 ? std::array<uint8_t, 3>{static_cast<uint8_t>(200 + grain), 60, 40}
                       : std::array<uint8_t, 3>{30, 90, static_cast<uint8_t>(200 + grain)};
    };
}

GstSamplePtr CameraSample(Picture picture)
{
    gst_init(nullptr, nullptr);
    const TempDir dir;
    const std::string path = dir.File("camera.jpg");
    WriteTestJpeg(path, kWidth, kHeight, PixelsOf(picture), TestJpegForm{.quality = 85});
    return JpegSample(ReadFileBytes(path), kWidth, kHeight);
}

void BM_FullDecode(benchmark::State& state)
{
    const GstSamplePtr sample = CameraSample(static_cast<Picture>(state.range(0)));
    FrameDecoder decoder(24);
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.Decode(sample.get()));
}

void BM_EighthScaleDecode(benchmark::State& state)
{
    const GstSamplePtr sample = CameraSample(static_cast<Picture>(state.range(0)));
    FrameDecoder decoder(24);
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.DecodeEighthScale(sample.get()));
}

void BM_CellsFromBlocks(benchmark::State& state)
{
    const GstSamplePtr sample = CameraSample(static_cast<Picture>(state.range(0)));
    FrameDecoder decoder(24);
    const std::optional<EighthScalePicture> blocks = decoder.DecodeEighthScale(sample.get());
    CellAverages averages;
    for (auto _ : state)
        benchmark::DoNotOptimize(blocks && ComputeCellAveragesFromBlocks(*blocks, averages));
}

BENCHMARK(BM_FullDecode)->Arg(kBall)->Arg(kBusy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EighthScaleDecode)->Arg(kBall)->Arg(kBusy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CellsFromBlocks)->Arg(kBall)->Arg(kBusy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu, "BM_FullDecode",
                           "CPU time per picture as a multiple of its full decode (0: ball on black, 1: busy):");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
