// The camera pane's paint: one 640 x 480 frame painted into a 228 x 185 pane (the size of
// a pane in the eight-camera layout), stretched with its motion cells, next to a memcpy
// of the same frame.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/windows/picture_box_ex.h"
#include "ostrevo/workers/station_display.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The generator's seed is fixed, so two runs paint the same bytes. biSizeImage counts whole stored
// rows: at 640 x 480 and 24 bits that is 1920 * 480 = 921,600 bytes.
FrameBuffer NoisyFrame(int width, int height)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, 24);
    std::mt19937 random(5);
    const size_t sizeBytes = frame.header().biSizeImage;
    for (size_t i = 0; i < sizeBytes; ++i)
        frame.pixels.data()[i] = static_cast<uint8_t>(random());
    return frame;
}

void BM_Memcpy(benchmark::State& state)
{
    const FrameBuffer frame = NoisyFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const size_t sizeBytes = frame.header().biSizeImage;
    std::vector<uint8_t> copy(sizeBytes);
    for (auto _ : state) {
        // DoNotOptimize lets the buffer's address escape and ClobberMemory makes its bytes count
        // as read; without the two the compiler could drop a copy that nothing uses.
        std::memcpy(copy.data(), frame.pixels.data(), sizeBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_PanePaint(benchmark::State& state)
{
    NullStationDisplay display;
    CameraView view(0, display);
    // The frame is made and handed over once, before the loop, so the timing holds the painting
    // alone.
    view.SetImage(NoisyFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), false);
    view.SetActive(true);
    view.SetMotionCells({0, 11, 45, 99});
    CPictureBoxEx pane(view);
    pane.resize(228, 185);
    QImage target(pane.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        // render() draws the widget straight into the image, so no window has to be shown.
        pane.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// ReportAggregatesOnly leaves out the five single repetitions; "min" adds the fastest of them to
// the aggregates.
void PaneSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Unit(benchmark::kMicrosecond);
    b->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_Memcpy)->Apply(PaneSizes);
BENCHMARK(BM_PanePaint)->Apply(PaneSizes);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, whose constructor loads the platform plugin. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has taken its own options out of argv by now, and Initialize takes the
    // benchmark's; whatever is left is a mistyped option and ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu, "BM_Memcpy",
                           "CPU time of one pane paint as a multiple of a memcpy of the frame:");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
