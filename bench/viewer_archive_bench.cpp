// The viewer on a 100,000-file archive: the time from Go to the first image next to a
// plain readdir and case-folded sort of the same folder's names; and the camera list,
// which reads a folder only up to its first archive file, on that archive and on one of
// a single file.

#include "common/archive_layout.h"
#include "common/registry_store.h"
#include "common/user_messages.h"
#include "support/jpeg_test_files.h"
#include "viewer/camera_archives.h"
#include "viewer/viewer_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>

namespace {

constexpr int kLargeCount = 100000;

class NullMessages : public UserMessages {
public:
    void Show(const std::string&, const std::string&, MessageIcon) override {}
};

std::string ArchiveName(int index, int camera, char letter)
{
    return std::to_string(1765000000 + index) + "0-Cam" + std::to_string(camera) + letter + ".jpg";
}

// Camera 1A: 100,000 archive files (links to one 640 × 480 JPEG); camera 2A: one file.
// Each camera has its own store, so the camera list can be timed on either alone.
struct Archives {
    Archives()
    {
        const std::string root = dir.path().toStdString();
        large = root + "/Camera1A";
        small = root + "/Camera2A";
        std::filesystem::create_directories(large);
        std::filesystem::create_directories(small);
        // Two source images, as a file system allows at most 65,000 links to one.
        const std::string sources[2] = {root + "/a.jpg", root + "/b.jpg"};
        for (const std::string& source : sources)
            WriteTestJpeg(source, 640, 480, [](int x, int y) {
                return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90};
            }, 75);
        // Created newest first, so the directory's own order is not the listing order.
        for (int i = kLargeCount - 1; i >= 0; --i)
            link(sources[i % 2].c_str(), (large + "/" + ArchiveName(i, 1, 'A')).c_str());
        link(sources[0].c_str(), (small + "/" + ArchiveName(0, 2, 'A')).c_str());
        largeStore = std::make_unique<CRegistryStore>(root + "/large.sqlite");
        smallStore = std::make_unique<CRegistryStore>(root + "/small.sqlite");
        AddCamera(*largeStore, 1, large);
        AddCamera(*smallStore, 2, small);
    }
    static void AddCamera(CRegistryStore& store, int camera, const std::string& folder)
    {
        store.SetRootKey(CRegistryStore::kLocalMachine);
        store.OpenKey(CameraSlotKey(camera, 'A'), true);
        store.WriteString("ArchivePath", folder + "/");
    }

    QTemporaryDir dir;
    std::string large;
    std::string small;
    std::unique_ptr<CRegistryStore> largeStore;
    std::unique_ptr<CRegistryStore> smallStore;
};

Archives& TheArchives()
{
    static Archives archives;
    return archives;
}

void BM_ReaddirAndSortNames(benchmark::State& state)
{
    const std::string folder = TheArchives().large;
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        while (const dirent* entry = readdir(dir))
            names.emplace_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return ArchiveNameLess(a, b); });
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["files"] = kLargeCount;
}

// From pressing Go to the oldest image in the picture; the rest of each listing (sizes,
// progress) completes outside the timing before the next Go.
void BM_GoToFirstImage(benchmark::State& state)
{
    NullMessages messages;
    CViewerDlg window(*TheArchives().largeStore, messages);
    bool shown = false;
    bool done = false;
    QObject::connect(&window.Player(), &PlayerModel::CurrentImageShown, [&](int) { shown = true; });
    QObject::connect(&window.Player(), &PlayerModel::ListingDone, [&](int) { done = true; });
    auto* camera = qobject_cast<QComboBox*>(window.Control(IDC_CAMERA));
    auto* go = qobject_cast<QPushButton*>(window.Control(IDC_GO));
    camera->setEditText(QStringLiteral("1A"));
    for (auto _ : state) {
        shown = false;
        done = false;
        const auto start = std::chrono::steady_clock::now();
        go->click();
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!window.Picture().HasImage() || window.Player().Archive().Count() != kLargeCount)
        state.SkipWithError(("the archive was not shown: " + std::to_string(window.Player().Archive().Count())).c_str());
}

void BM_CameraListLargeArchive(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CamerasWithArchives(*TheArchives().largeStore));
}

void BM_CameraListOneFile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CamerasWithArchives(*TheArchives().smallStore));
}

} // namespace

BENCHMARK(BM_ReaddirAndSortNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoToFirstImage)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CameraListLargeArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraListOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
