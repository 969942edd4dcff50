// The viewer's finding and exporting, each against its yardstick in the same run:
// - the motion strip of a 100,000-image archive (reading the motion index, joining it to
//   the listed names and binning it into the strip's columns) against the loader's
//   listing of the same archive (reading the names, sorting them, reading each size);
// - the export of 10,000 images of 640 × 480 (a moving ball) to MP4 against
//   gst-launch-1.0 multifilesrc ! jpegdec ! x264enc ! mp4mux on the same images.
// The strip appears once the listing is done: its goal of half the listing's time keeps
// the two together within 1.5 times the listing.

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "viewer/archive_names.h"
#include "viewer/clip_export.h"
#include "viewer/motion_marks.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kListedImages = 100000;
constexpr int kExportedImages = 10000;
constexpr uint32_t kFirstTime = 1765962000;

std::string BenchRoot()
{
    return std::filesystem::temp_directory_path().string() + "/ostrevo-motion-export-bench-" + std::to_string(getpid());
}

// 100,000 archive names (links to one small file) with a motion record each.
const std::string& ListedArchive()
{
    static const std::string folder = [] {
        const std::string path = BenchRoot() + "/archive";
        std::filesystem::create_directories(path);
        const std::string original = path + "/original";
        std::ofstream(original) << std::string(20000, 'j');
        for (int i = 0; i < kListedImages; ++i) {
            const auto time = kFirstTime + static_cast<uint32_t>(i);
            ::link(original.c_str(), ArchiveFileName(path, time, 0, 1, 0).c_str());
            AppendMotionRecord(path, 1, 0, {time, 0, static_cast<uint8_t>(i % 256), i % 50 < 5});
        }
        std::filesystem::remove(original);
        return path;
    }();
    return folder;
}

const std::string& ExportImages()
{
    static const std::string folder = [] {
        const std::string path = BenchRoot() + "/images";
        std::filesystem::create_directories(path);
        const std::string command = "gst-launch-1.0 -q videotestsrc pattern=ball num-buffers="
                                    + std::to_string(kExportedImages)
                                    + " ! video/x-raw,width=640,height=480,framerate=10/1 ! jpegenc ! "
                                      "multifilesink location=" + path + "/%05d.jpg";
        if (std::system(command.c_str()) != 0)
            std::abort();
        return path;
    }();
    return folder;
}

void BM_ViewerListing(benchmark::State& state)
{
    const std::string& folder = ListedArchive();
    for (auto _ : state) {
        std::vector<std::string> names = ReadArchiveNames(folder, 1, 'A');
        MoveOldestToFront(names);
        std::sort(names.begin() + 1, names.end(),
                  [](const std::string& a, const std::string& b) { return ArchiveNameLess(a, b); });
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int64_t bytes = 0;
        for (const std::string& name : names) {
            struct stat status {};
            if (fstatat(fd, name.c_str(), &status, 0) == 0)
                bytes += status.st_size;
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_MotionStrip(benchmark::State& state)
{
    const std::string& folder = ListedArchive();
    std::vector<std::string> names = ListArchiveNames(folder, 1, 'A');
    for (auto _ : state) {
        const std::vector<MotionMark> marks = JoinMotionRecords(names, ReadMotionIndex(folder, 1, 'A'));
        std::vector<uint8_t> columns(600, 0);
        for (size_t i = 0; i < marks.size(); ++i)
            columns[i * 599 / (marks.size() - 1)] |= marks[i].motion ? 2 : marks[i].known ? 1 : 0;
        benchmark::DoNotOptimize(columns.data());
    }
}

void BM_GstLaunchExport(benchmark::State& state)
{
    const std::string& folder = ExportImages();
    const std::string command = "gst-launch-1.0 -q multifilesrc location=" + folder + "/%05d.jpg index=0 stop-index="
                                + std::to_string(kExportedImages - 1)
                                + " caps=image/jpeg,framerate=10/1 ! jpegdec ! x264enc ! mp4mux ! filesink location="
                                + BenchRoot() + "/launch.mp4";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gst-launch-1.0 failed");
    }
}

void BM_ViewerExport(benchmark::State& state)
{
    const std::string& folder = ExportImages();
    std::vector<ClipFrame> frames;
    for (int i = 0; i < kExportedImages; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%05d.jpg", i);
        frames.push_back({folder + name, uint64_t(i) * 100'000'000, 100'000'000});
    }
    for (auto _ : state) {
        const std::string path = BenchRoot() + "/viewer.mp4";
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".sha256");
        if (ExportClip(frames, path).outcome != ClipExportResult::Outcome::kDone)
            state.SkipWithError("the export failed");
    }
}

// Each pair is compared by its fastest run: on a shared machine other programs only add time.
void Fastest(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_ViewerListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->Apply(Fastest);
BENCHMARK(BM_MotionStrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->Apply(Fastest);
BENCHMARK(BM_GstLaunchExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)->Apply(Fastest);
BENCHMARK(BM_ViewerExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)->Apply(Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<RatioReporter::Pair> pairs = {
        {"motion strip / listing, 100000 images", "BM_MotionStrip", "BM_ViewerListing", 0.5},
        {"export / gst-launch, 10000 images 640x480", "BM_ViewerExport", "BM_GstLaunchExport", 1.2},
    };
    RatioReporter reporter(RatioReporter::Clock::Real, pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchRoot());
    return 0;
}
