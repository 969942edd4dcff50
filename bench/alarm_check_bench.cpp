// What the health alarms add to every frame the image worker takes: the picture check
// (a fingerprint of all its bytes and a sampled brightness spread), next to the motion
// measure the frame already gets and the JPEG encoding of each saved frame, at camera
// sizes, in one run. The frame is a smooth picture with some detail, as a camera gives,
// so the encoding is not made slow by noise. After the tables, each time as a multiple
// of the encoding's.

#include "ostrevo/alarms/picture_check.h"
#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/pipeline/motion_detector.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

namespace {

FrameBuffer CameraLikeFrame(int32_t width, int32_t height)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, 24);
    const int32_t stride = frame.stride();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<uint8_t>(x * 255 / width);
            row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height);
            row[x * 3 + 2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) * 120 + 60);
        }
    }
    return frame;
}

void BM_EncodeJpeg(benchmark::State& state)
{
    const FrameBuffer frame = CameraLikeFrame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeFrameJpeg(frame, 75));
}

void BM_CheckPicture(benchmark::State& state)
{
    const FrameBuffer frame = CameraLikeFrame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckPicture(frame));
}

void BM_MeasureMotion(benchmark::State& state)
{
    const FrameBuffer frame = CameraLikeFrame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    MotionDetector detector;
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.Measure(frame, 10));
}

void CameraSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1920, 1080});
}

BENCHMARK(BM_EncodeJpeg)->Apply(CameraSizes);
BENCHMARK(BM_CheckPicture)->Apply(CameraSizes);
BENCHMARK(BM_MeasureMotion)->Apply(CameraSizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu, "BM_EncodeJpeg",
                           "CPU time per frame as a multiple of encoding the frame as JPEG:");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
