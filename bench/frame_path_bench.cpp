// The whole processing of one frame on the image worker (motion measure, overlay with
// the default template, handing the frame to the view, one archive save to a file),
// plain and with a quarter turn and a mirror, next to a bare libjpeg-turbo compression of
// the same image at the same quality to memory. The parts are measured alone too, so the
// table shows where the time goes. After the tables the ratios to the bare compression
// are printed.

#include "common/jpeg_common.h"
#include "ostrevo/base/archive_stats.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/image_saver.h"
#include "ostrevo/pipeline/image_transforms.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/pipeline/motion_detector.h"
#include "ostrevo/workers/station_display.h"

#include <QGuiApplication>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kQuality = 75;
constexpr std::time_t kSaveTime = 1734188645;

// A camera-like picture: smooth gradients with a little sensor noise, so the encoder
// meets the detail it meets in practice (pure noise or flat colour would not).
FrameBuffer CameraFrame(int width, int height)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, 24);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.stride();
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random() % 9) - 4;
            row[3 * x] = static_cast<uint8_t>(std::clamp(255 * x / width + noise, 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(255 * y / height + noise, 0, 255));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(128 + ((x / 40 + y / 40) % 2) * 60 + noise, 0, 255));
        }
    }
    return frame;
}

FrameBuffer CopyOf(const FrameBuffer& source)
{
    FrameBuffer frame = FrameBuffer::Create(source.header().biWidth, source.header().biHeight, source.header().biBitCount);
    std::memcpy(frame.pixels.data(), source.pixels.data(), source.header().biSizeImage);
    return frame;
}

// The frame as the library's plain input: packed RGB rows, top row first.
std::vector<uint8_t> PlainRgb(const FrameBuffer& frame)
{
    const int w = frame.header().biWidth;
    const int h = frame.header().biHeight;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = frame.pixels.data() + static_cast<size_t>(h - 1 - y) * frame.stride();
        uint8_t* out = &rgb[static_cast<size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    return rgb;
}

// One compression of packed RGB to memory with the library's defaults, the same calls
// as the writer makes. No object with a destructor lives here (longjmp on errors).
bool CompressToMemory(const uint8_t* rgb, int width, int height, unsigned char** out, unsigned long* outSize)
{
    JpegErrorManager error;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// A fresh folder for the archive files, removed at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "frame-path-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        if (!path_.empty())
            std::filesystem::remove_all(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The image worker's parts for slot 0, set up as a station with an archiving slot and
// the default overlay.
struct Station {
    explicit Station(const std::string& folder)
        : views(display), saver(table, views, stats, display, [] { return kSaveTime; })
    {
        SlotEntry& entry = table.slots[0];
        entry.ArchivePath = folder + "/";
        entry.JpegQuality = kQuality;
        OverlaySettings overlay;
        overlay.EnableOverlay = 1;
        overlay.OverlayText = "%t %w %d";
        overlay.OverlayFont = DefaultOverlayFont();
        overlay.TextColor = 0x000000;
        overlay.BackgroundColor = 0xFFFFFF;
        overlay.HORZ = "CENTER";
        overlay.VERT = "BOTTOM";
        views[0].SetOverlaySettings(overlay);
    }

    // The archive file a save just wrote; removed so that every save finds counter 0 free.
    void RemoveSavedFile() const
    {
        char name[64];
        std::snprintf(name, sizeof name, "%lld0-Cam1A.jpg", static_cast<long long>(kSaveTime));
        std::filesystem::remove(table.slots[0].ArchivePath + name);
    }

    NullStationDisplay display;
    SlotTable table;
    CameraViews views;
    ArchiveStats stats;
    ImageSaver saver;
    MotionDetector detector;
};

enum class Turn { None, QuarterAndMirror };

void RunFramePath(benchmark::State& state, Turn turn)
{
    const FrameBuffer source = CameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ScratchFolder folder;
    Station station(folder.Path());
    station.detector.Measure(source, 10); // the slot's reference frame
    for (auto _ : state) {
        state.PauseTiming(); // the capture layer hands over a new frame
        FrameBuffer frame = CopyOf(source);
        station.RemoveSavedFile();
        state.ResumeTiming();

        if (turn == Turn::QuarterAndMirror) {
            OrientFrame(frame, 90, true, false);
        }
        benchmark::DoNotOptimize(station.detector.Measure(frame, 10));
        station.views[0].DrawOverlay(frame);
        station.views[0].SetImage(std::move(frame), true);
        station.saver.SaveArchiveImage(0);
    }
    if (station.stats.FileCount(0).value_or(0) != static_cast<int32_t>(state.iterations()))
        state.SkipWithError("an archive save failed");
}

void BM_FramePath(benchmark::State& state)
{
    RunFramePath(state, Turn::None);
}

void BM_FramePathTurned(benchmark::State& state)
{
    RunFramePath(state, Turn::QuarterAndMirror);
}

void BM_BareCompression(benchmark::State& state)
{
    const FrameBuffer source = CameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<uint8_t> rgb = PlainRgb(source);
    // One output buffer for every run: the library writes into it as long as it fits.
    std::vector<unsigned char> output(rgb.size());
    for (auto _ : state) {
        unsigned char* out = output.data();
        unsigned long outSize = output.size();
        if (!CompressToMemory(rgb.data(), source.header().biWidth, source.header().biHeight, &out, &outSize))
            state.SkipWithError("compression failed");
        if (out != output.data())
            std::free(out); // grown by the library
        benchmark::DoNotOptimize(outSize);
    }
}

// The parts alone, for where the time goes.
void BM_SaveFrameToFile(benchmark::State& state)
{
    const FrameBuffer source = CameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ScratchFolder folder;
    const std::string path = folder.Path() + "/frame.jpg";
    for (auto _ : state) {
        if (!WriteFrameJpeg(path, source, kQuality))
            state.SkipWithError("write failed");
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
    }
}

void BM_Overlay(benchmark::State& state)
{
    FrameBuffer frame = CameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ScratchFolder folder;
    Station station(folder.Path());
    for (auto _ : state)
        station.views[0].DrawOverlay(frame);
}

void BM_Measure(benchmark::State& state)
{
    const FrameBuffer frame = CameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MotionDetector detector;
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.Measure(frame, 10));
}

void BM_QuarterTurnAndMirror(benchmark::State& state)
{
    const FrameBuffer source = CameraFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        FrameBuffer frame = CopyOf(source);
        state.ResumeTiming();
        OrientFrame(frame, 90, true, false);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

// Five short repetitions of each, reported by their fastest: on a shared machine the
// other programs only ever add time, so the minimum is the steadiest figure.
void CameraSizes(benchmark::internal::Benchmark* b)
{
    b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
    b->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_BareCompression)->Apply(CameraSizes);
BENCHMARK(BM_FramePath)->Apply(CameraSizes);
BENCHMARK(BM_FramePathTurned)->Apply(CameraSizes);
BENCHMARK(BM_SaveFrameToFile)->Apply(CameraSizes);
BENCHMARK(BM_Overlay)->Apply(CameraSizes);
BENCHMARK(BM_Measure)->Apply(CameraSizes);
BENCHMARK(BM_QuarterTurnAndMirror)->Apply(CameraSizes);


} // namespace

int main(int argc, char** argv)
{
    // Fonts need the application object; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu, "BM_BareCompression",
                           "CPU time per frame as a multiple of the bare compression of the same frame:");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
