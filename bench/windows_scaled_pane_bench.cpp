// What a camera's JPEG costs a visible four-camera pane (320 x 240 inside its edge) per
// frame: decoded in full and painted shrunk into the pane, against decoded at the scale
// that covers the pane (1/2 for 640 x 480 and 1280 x 720, 1/4 for 1920 x 1080) with the
// blocks motion is measured on taken from it, and painted. Printed as the ratio of the
// two in the same run, for each camera size.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/windows/picture_box_ex.h"
#include "ostrevo/workers/station_display.h"
#include "support/jpeg_sample.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QImage>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// The area inside the pane's edge; DecodeAndPaint adds 2 to each side for the widget, 322 x 242.
constexpr PictureArea kFourCameraPane{320, 240};

// A porch scene with a pinwheel of fine rays in it: smooth areas and detail, compressed
// about as a camera's picture is.
std::vector<uint8_t> CameraJpeg(int width, int height)
{
    // The file's bytes are read into the result before dir goes out of scope.
    const TempDir dir;
    const std::string path = dir.File("camera.jpg");
    const bool written = WriteTestJpeg(path, width, height, [width, height](int x, int y) {
        // The angle runs from -pi to pi, so (angle + pi) * 12 runs from 0 to about 75.4 and its
        // whole part numbers the rays, each 1/12 radian wide. Odd rays take the first colour, even
        // ones the second: at angle 0, 37.7 gives ray 37, the first. Only points within a quarter
        // of the height from the centre are rays, 120 pixels at 480 rows.
        const double angle = std::atan2(y - height / 2.0, x - width / 2.0);
        if (std::hypot(x - width / 2.0, y - height / 2.0) < height / 4.0)
            return static_cast<int>(std::floor((angle + std::numbers::pi) * 12)) % 2
                       ? std::array<uint8_t, 3>{235, 40, 25} : std::array<uint8_t, 3>{20, 70, 230};
        // The gradients stay within a byte at any size: the first value goes from 60 to at most
        // 179 down the picture, the second from 100 to at most 199 across it.
        return std::array<uint8_t, 3>{static_cast<uint8_t>(60 + y * 120 / height), static_cast<uint8_t>(100 + x * 100 / width), 180};
    }, TestJpegForm{.quality = 85});
    return written ? ReadFileBytes(path) : std::vector<uint8_t>{};
}

GstSamplePtr CameraSample(int width, int height)
{
    return JpegSample(CameraJpeg(width, height), width, height);
}

// The shared body of both painting benchmarks: they differ only in the decode callable, so their
// ratio shows what the way of decoding changes. The sample is compressed once, outside the timed
// loop, and one decoder serves all iterations, as it would for a running camera.
template <typename Decode>
void DecodeAndPaint(benchmark::State& state, const Decode& decode)
{
    const GstSamplePtr sample = CameraSample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FrameDecoder decoder(24);
    NullStationDisplay display;
    CameraView view(0, display);
    view.SetMotionCells({0, 11, 45, 99});
    CPictureBoxEx pane(view);
    pane.resize(kFourCameraPane.width + 2, kFourCameraPane.height + 2);
    QImage target(pane.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        std::optional<FrameBuffer> frame = decode(decoder, sample.get());
        // SkipWithError only marks the run as failed; the return is what keeps the empty optional
        // from being dereferenced below.
        if (!frame) {
            state.SkipWithError("the picture did not decode");
            return;
        }
        // Each iteration hands the view a new frame, so the paint that follows works on a picture
        // it has not drawn before.
        view.SetImage(std::move(*frame), false);
        pane.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_FullDecodeAndPaint(benchmark::State& state)
{
    DecodeAndPaint(state, [](FrameDecoder& decoder, GstSample* sample) { return decoder.Decode(sample); });
}

// The scale has to leave both sides at least as large as the pane. 1280 x 720 at 1/2 is 640 x 360,
// while 1/4 would give 320 x 180, too low for 240 rows; 1920 x 1080 at 1/4 is 480 x 270 and still
// covers it.
void BM_ScaledDecodeAndPaint(benchmark::State& state)
{
    DecodeAndPaint(state, [](FrameDecoder& decoder, GstSample* sample) {
        return decoder.DecodeToShow(sample, kFourCameraPane);
    });
}

// The same loop without view and pane: set against DecodeAndPaint, the difference is the share of
// showing the picture. The frame is released inside the loop, so freeing its pixels is timed too.
template <typename Decode>
void DecodeOnly(benchmark::State& state, const Decode& decode)
{
    const GstSamplePtr sample = CameraSample(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FrameDecoder decoder(24);
    for (auto _ : state) {
        std::optional<FrameBuffer> frame = decode(decoder, sample.get());
        benchmark::DoNotOptimize(frame);
    }
}

void BM_FullDecode(benchmark::State& state)
{
    DecodeOnly(state, [](FrameDecoder& decoder, GstSample* sample) { return decoder.Decode(sample); });
}

void BM_ScaledDecode(benchmark::State& state)
{
    DecodeOnly(state, [](FrameDecoder& decoder, GstSample* sample) { return decoder.DecodeToShow(sample, kFourCameraPane); });
}

// The yardstick for a camera whose picture is measured for motion but not shown: what DecodeToShow
// costs beyond this is the price of having a picture to paint.
void BM_MeasureOnlyDecode(benchmark::State& state)
{
    DecodeOnly(state, [](FrameDecoder& decoder, GstSample* sample) { return decoder.DecodeToMeasure(sample); });
}

// The two arguments reach the benchmarks as range(0), the width, and range(1), the height. They
// also become part of the run's name, as in "BM_FullDecode/640/480", which the pairs in main()
// refer to.
void CameraSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
    b->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_FullDecodeAndPaint)->Apply(CameraSizes);
BENCHMARK(BM_ScaledDecodeAndPaint)->Apply(CameraSizes);
BENCHMARK(BM_FullDecode)->Apply(CameraSizes);
BENCHMARK(BM_ScaledDecode)->Apply(CameraSizes);
BENCHMARK(BM_MeasureOnlyDecode)->Apply(CameraSizes);

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is built, since it picks its platform then; this lets the
    // benchmark run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // GStreamer has to be initialised before the first sample is made. Like QApplication it
    // removes its own options from argv, so the check below sees only what no library knew.
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Each pair holds a label, the measured run and the run it is divided by. The names must
    // follow the registered functions and the sizes in CameraSizes: renaming one or changing a
    // size means changing it here as well.
    RatioReporter reporter(
        RatioReporter::Clock::Cpu,
        {{"640x480 decoded for the pane and painted, against in full", "BM_ScaledDecodeAndPaint/640/480",
          "BM_FullDecodeAndPaint/640/480"},
         {"1280x720 decoded for the pane and painted, against in full", "BM_ScaledDecodeAndPaint/1280/720",
          "BM_FullDecodeAndPaint/1280/720"},
         {"1920x1080 decoded for the pane and painted, against in full", "BM_ScaledDecodeAndPaint/1920/1080",
          "BM_FullDecodeAndPaint/1920/1080"},
         {"640x480 decoded for the pane, against in full", "BM_ScaledDecode/640/480", "BM_FullDecode/640/480"},
         {"1280x720 decoded for the pane, against in full", "BM_ScaledDecode/1280/720", "BM_FullDecode/1280/720"},
         {"1920x1080 decoded for the pane, against in full", "BM_ScaledDecode/1920/1080", "BM_FullDecode/1920/1080"},
         {"640x480 decoded for the pane, against at 1/8 to measure only", "BM_ScaledDecode/640/480",
          "BM_MeasureOnlyDecode/640/480"},
         {"1920x1080 decoded for the pane, against at 1/8 to measure only", "BM_ScaledDecode/1920/1080",
          "BM_MeasureOnlyDecode/1920/1080"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
