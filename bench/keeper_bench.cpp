// Speed of the archive keeper on large archives, each next to its floor in the same
// run: a pruning pass that deletes the one file beyond the limit (the steady state) next
// to one bare unlink in a folder of the same size, the first count of an archive next to
// a plain readdir + fstatat of every entry, and a free-space pass that deletes 1,000
// images of an archive of 100,000 next to a bare loop of statvfs and unlink over the same
// number of names. After the tables the ratios are printed.

#include "common/archive_layout.h"
#include "ostrevo/archive/archive_keeper.h"
#include "ostrevo/settings/free_space_floor.h"
#include "ostrevo/workers/station_display.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr uint32_t kFirstTime = 1765800000;
// Empty files: the keeper's work does not depend on their content, and the folders of
// 100,000 files are quick to make.
constexpr int kFileBytes = 0;
constexpr int kPassIterations = 5000;
constexpr int kFloorDeletions = 1000;
constexpr int kFloorIterations = 20;
// The archive of the free-space passes: 100,000 images, and the ones the timed passes
// take beyond them, so that every pass meets an archive of at least 100,000.
constexpr int kFloorArchive = 100000;

const std::string& BenchRoot()
{
    static const std::string root = [] {
        char pattern[] = "/tmp/keeper_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : ".");
    }();
    return root;
}

// A folder holding exactly the archive files of seconds 0..count-1 of camera 1, slot A.
std::string ArchiveFolder(const std::string& name, int count)
{
    const std::string folder = BenchRoot() + "/" + name + std::to_string(count) + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string path = ArchiveFileName(folder, kFirstTime + static_cast<uint32_t>(i), 0, 1, 0);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            close(fd);
    }
    return folder;
}

// The same, made once per run for benchmarks that leave it as it is.
std::string SharedArchiveFolder(int count)
{
    static std::map<int, std::string> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, ArchiveFolder("shared", count)).first;
    return it->second;
}

int Files(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Settings whose slot A keeps exactly `files` files at one save per second.
void KeepExactly(StationSettings& settings, const std::string& folder, int files)
{
    settings.SaveEvery = 1000;
    settings.Cameras[0].ArchivePath = folder;
    settings.Cameras[0].Days = 0;
    settings.Cameras[0].Hours = 0;
    settings.Cameras[0].Minutes = files / 60;
}

void BM_Unlink(benchmark::State& state)
{
    const std::string folder = ArchiveFolder("unlink", Files(state));
    uint32_t next = 0;
    for (auto _ : state) {
        const std::string path = ArchiveFileName(folder, kFirstTime + next++, 0, 1, 0);
        benchmark::DoNotOptimize(unlink(path.c_str()));
    }
}

// The image worker saved one file; the pass reports the slot and deletes the oldest.
void BM_KeeperPass(benchmark::State& state)
{
    const int files = Files(state);
    const std::string folder = ArchiveFolder("pass", files);
    StationSettings settings;
    NullStationDisplay display;
    KeepExactly(settings, folder, files);
    ArchiveKeeper keeper(settings, display);
    keeper.ReloadArchiveSettings();
    keeper.ScanArchives();
    for (auto _ : state) {
        settings.Stats.RecordSavedFile(0, kFileBytes);
        keeper.PruneArchives();
    }
    if (settings.Stats.FileCount(0) != keeper.FileLimit(0) || keeper.Listing(0).ListingsMade() != 0)
        state.SkipWithError("the passes did not keep the archive at its limit from the kept listing");
}

void BM_ReaddirFstatat(benchmark::State& state)
{
    const std::string folder = SharedArchiveFolder(Files(state));
    for (auto _ : state) {
        DIR* dir = opendir(folder.c_str());
        int64_t bytes = 0;
        while (const dirent* entry = readdir(dir)) {
            struct stat st {};
            if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0)
                bytes += st.st_size;
        }
        closedir(dir);
        benchmark::DoNotOptimize(bytes);
    }
}

// The first count of a slot, as at start: list, sort, report every file, store.
void BM_KeeperScan(benchmark::State& state)
{
    const int files = Files(state);
    const std::string folder = SharedArchiveFolder(files);
    StationSettings settings;
    NullStationDisplay display;
    KeepExactly(settings, folder, files);
    for (auto _ : state) {
        ArchiveKeeper keeper(settings, display);
        keeper.ReloadArchiveSettings();
        keeper.ScanArchives();
    }
    if (settings.Stats.FileCount(0) != files)
        state.SkipWithError("the count missed files");
}

// A folder of the archive files of camera 1, slot A, of one byte each: every file holds
// a block of the disk that deleting it gives back.
std::string FloorFolder(const std::string& name)
{
    const int count = kFloorArchive + (kFloorIterations + 1) * kFloorDeletions;
    const std::string folder = ArchiveFolder(name, count);
    for (int i = 0; i < count; ++i) {
        const std::string path = ArchiveFileName(folder, kFirstTime + static_cast<uint32_t>(i), 0, 1, 0);
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd >= 0) {
            benchmark::DoNotOptimize(write(fd, "j", 1));
            close(fd);
        }
    }
    return folder;
}

void BM_StatvfsUnlink(benchmark::State& state)
{
    const std::string folder = FloorFolder("statvfs");
    uint32_t next = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFloorDeletions; ++i) {
            struct statvfs fileSystem {};
            benchmark::DoNotOptimize(statvfs(folder.c_str(), &fileSystem));
            const std::string path = ArchiveFileName(folder, kFirstTime + next++, 0, 1, 0);
            benchmark::DoNotOptimize(unlink(path.c_str()));
        }
    }
}

// The free-space pass of a keeper that has listed the disk before: the disk reports
// 1,000 images' worth less free than the floor at every pass, as a disk filled by
// another program would, and the pass deletes the 1,000 oldest images and keeps the
// slot's statistics and listing in step.
void BM_KeeperFloorPass(benchmark::State& state)
{
    const std::string folder = FloorFolder("floor");
    struct stat imageStatus {};
    if (stat(ArchiveFileName(folder, kFirstTime, 0, 1, 0).c_str(), &imageStatus) != 0 || imageStatus.st_blocks == 0) {
        state.SkipWithError("the disk keeps one-byte files in no block of their own");
        return;
    }
    const int64_t imageBlockBytes = static_cast<int64_t>(imageStatus.st_blocks) * 512;
    // Without a settings store the keeper holds the default floor.
    const FreeSpaceFloor floor;
    FloorSources sources;
    sources.diskSpace = [&](const std::string& asked) {
        std::optional<DiskSpace> space = QueryDiskSpace(asked);
        if (space)
            space->availableBytes = FloorBytes(floor, space->totalBytes) - kFloorDeletions * imageBlockBytes;
        return space;
    };
    sources.log = [](const std::string&) {};
    StationSettings settings;
    NullStationDisplay display;
    KeepExactly(settings, folder, 0);
    settings.Cameras[0].Days = 30;
    ArchiveKeeper keeper(settings, display, {}, sources);
    keeper.ReloadArchiveSettings();
    keeper.ScanArchives();
    // The first pass lists the disk.
    keeper.PruneArchives();

    const int32_t before = settings.Stats.FileCount(0).value_or(0);
    for (auto _ : state)
        keeper.PruneArchives();
    const int32_t deleted = before - settings.Stats.FileCount(0).value_or(0);
    if (deleted != kFloorDeletions * static_cast<int>(state.iterations()))
        state.SkipWithError("the passes did not delete 1,000 images each");
    const FloorListing* listing = keeper.FloorKeeper().Listing(QueryDiskSpace(folder)->device);
    if (!listing || listing->ListingsMade() != 1)
        state.SkipWithError("the passes did not take the images from the kept listing");
}

// Sizes in whole minutes of files at one per second.
BENCHMARK(BM_ReaddirFstatat)->Arg(9960)->Arg(99960)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeeperScan)->Arg(9960)->Arg(99960)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unlink)->Arg(9960)->Arg(99960)->Iterations(kPassIterations)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KeeperPass)->Arg(9960)->Arg(99960)->Iterations(kPassIterations)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatvfsUnlink)->Iterations(kFloorIterations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeeperFloorPass)->Iterations(kFloorIterations)->Unit(benchmark::kMillisecond)->UseRealTime();


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<RatioReporter::Pair> pairs;
    for (const std::string size : {"9960", "99960"}) {
        pairs.push_back({"keeper pass / unlink, " + size + " files", "BM_KeeperPass/" + size, "BM_Unlink/" + size, 20});
        pairs.push_back({"keeper scan / readdir+fstatat, " + size + " files", "BM_KeeperScan/" + size,
                         "BM_ReaddirFstatat/" + size, 1.5});
    }
    pairs.push_back({"floor pass / statvfs+unlink, 1000 of 100000", "BM_KeeperFloorPass", "BM_StatvfsUnlink", 1.5});
    RatioReporter reporter(RatioReporter::Clock::Real, pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchRoot());
    return 0;
}
