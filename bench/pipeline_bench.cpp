// Speed of the frame core at camera sizes: the motion measure and the quarter turn,
// each next to a plain memcpy of the same frame in the same run, and the cost of one
// frame's buffers on the per-frame path, pooled or freshly allocated. After the
// tables the ratios to memcpy are printed.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/pipeline/image_transforms.h"
#include "ostrevo/pipeline/motion_detector.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

FrameBuffer RandomFrame(int32_t width, int32_t height, uint16_t bitCount, unsigned seed)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, bitCount);
    std::mt19937 random(seed);
    for (int32_t i = 0; i < frame.size; ++i)
        frame.pixels.data()[i] = static_cast<uint8_t>(random());
    return frame;
}

int32_t Width(const benchmark::State& state)
{
    return static_cast<int32_t>(state.range(0));
}

int32_t Height(const benchmark::State& state)
{
    return static_cast<int32_t>(state.range(1));
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void CountFaults(benchmark::State& state, long before)
{
    state.counters["faults/frame"] =
        benchmark::Counter(static_cast<double>(MinorFaults() - before), benchmark::Counter::kAvgIterations);
}

void BM_Memcpy(benchmark::State& state)
{
    const FrameBuffer frame = RandomFrame(Width(state), Height(state), 24, 1);
    FrameBuffer copy = FrameBuffer::Create(Width(state), Height(state), 24);
    for (auto _ : state) {
        std::memcpy(copy.pixels.data(), frame.pixels.data(), static_cast<size_t>(frame.size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frame.size);
}

void BM_Measure(benchmark::State& state)
{
    const FrameBuffer frames[2] = {RandomFrame(Width(state), Height(state), 24, 1),
                                   RandomFrame(Width(state), Height(state), 24, 2)};
    MotionDetector detector;
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.Measure(frames[next], 10));
        next ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * frames[0].size);
}

void BM_Rotate90(benchmark::State& state)
{
    FrameBuffer frame = RandomFrame(Width(state), Height(state), 24, 1);
    const int32_t size = frame.size;
    for (auto _ : state) {
        Rotate(frame, 90);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The per-frame path of a grabbed frame: a pooled frame filled with the sample, turned
// (its result buffer is pooled too) and released.
void BM_FramePathPooled(benchmark::State& state)
{
    const FrameBuffer sample = RandomFrame(Width(state), Height(state), 24, 1);
    const long faults = MinorFaults();
    for (auto _ : state) {
        FrameBuffer frame = FrameBuffer::Create(Width(state), Height(state), 24);
        std::memcpy(frame.pixels.data(), sample.pixels.data(), static_cast<size_t>(sample.size));
        Rotate(frame, 90);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    CountFaults(state, faults);
}

// The same two frame-sized buffers per frame taken fresh from the allocator and
// touched, without the turn itself.
void BM_FramePathFreshBuffers(benchmark::State& state)
{
    const FrameBuffer sample = RandomFrame(Width(state), Height(state), 24, 1);
    const auto size = static_cast<size_t>(sample.size);
    const long faults = MinorFaults();
    for (auto _ : state) {
        auto grabbed = std::make_unique_for_overwrite<uint8_t[]>(size);
        std::memcpy(grabbed.get(), sample.pixels.data(), size);
        auto turned = std::make_unique_for_overwrite<uint8_t[]>(size);
        std::memcpy(turned.get(), grabbed.get(), size);
        benchmark::DoNotOptimize(turned.get());
    }
    CountFaults(state, faults);
}

void CameraSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1920, 1080});
}

BENCHMARK(BM_Memcpy)->Apply(CameraSizes);
BENCHMARK(BM_Measure)->Apply(CameraSizes);
BENCHMARK(BM_Rotate90)->Apply(CameraSizes);
BENCHMARK(BM_FramePathPooled)->Apply(CameraSizes);
BENCHMARK(BM_FramePathFreshBuffers)->Apply(CameraSizes);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu, "BM_Memcpy", "CPU time per frame as a multiple of memcpy of the same frame:");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
