// What watching one 640 x 480 camera at 10 frames a second through the remote view costs
// the whole station, with one viewer and with eight: the station runs in this process on
// the simulated camera (capture, motion, overlay, and the picture encoded once per frame
// for the viewers, as no file is saved), and its CPU time is measured while the viewers
// (curl processes, whose own time is not counted) read the slot's MJPEG stream over
// HTTPS. The logins (one slow hash per viewer) happen before the measured time. After the
// tables the ratio of eight viewers to one is printed against its goal.

#include "ostrevo/remote/password_hash.h"
#include "ostrevo/shell/station.h"
#include "ratio_reporter.h"
#include "support/recording_display.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/seeded_store.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWatchedMs = 5000;
constexpr const char* kPassword = "bench password";

Station* station = nullptr;

// Runs the window thread's event loop for a while, as the station's program does.
void RunEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_StationWithRemoteViewers(benchmark::State& state)
{
    const int viewers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QProcess>> clients;
        const QString url = QStringLiteral("https://localhost:%1/stream/A").arg(station->Remote().Port());
        for (int i = 0; i < viewers; ++i) {
            auto client = std::make_unique<QProcess>();
            client->start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("-u"),
                                                   QStringLiteral("bench:") + QString::fromLatin1(kPassword),
                                                   QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
            clients.push_back(std::move(client));
        }
        // Logged in and streaming before the clock runs.
        RunEvents(2000);
        state.ResumeTiming();
        RunEvents(kWatchedMs);
        state.PauseTiming();
        for (auto& client : clients) {
            client->terminate();
            client->waitForFinished();
        }
        RunEvents(500);
        state.ResumeTiming();
    }
    state.counters["viewers"] = viewers;
}
// The machine's other programs only ever add time: the ratio takes each count's fastest
// of three runs.
BENCHMARK(BM_StationWithRemoteViewers)->Arg(1)->Arg(8)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()
    ->UseRealTime()->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

} // namespace

int main(int argc, char** argv)
{
    // The overlay's fonts need the application object; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    TempDir dir;
    const ScopedEnv simulated("OSTREVO_SIMULATED_DEVICES", "1");
    const ScopedEnv cameras("OSTREVO_CAMERAS_DIR", dir.File("cameras"));
    const std::string storePath = dir.File("registry.sqlite");
    if (!SeedStationStore(storePath, 1, [](StationSettings& settings, StationPersistentState&) {
            settings.SaveEvery = 100;
        }))
        return 1;
    RemoteViewSettings remote;
    remote.enabled = true;
    remote.port = 0;
    remote.userName = "bench";
    remote.passwordHash = MakePasswordHash(kPassword).value_or("");
    {
        CRegistryStore store(storePath);
        if (!WriteRemoteViewSettings(store, 1, remote))
            return 1;
    }
    RecordingDisplay display;
    RecordingMessages messages;
    bool finished = false;
    Station running(1, storePath, display, messages, [&](int) { finished = true; });
    station = &running;
    running.Start("ostrevo");
    RunEvents(500);
    const auto& devices = running.Device().Devices().Entries();
    const auto camera = std::find(devices.begin(), devices.end(), "Simulated Camera");
    if (!running.Remote().Serving() || camera == devices.end()
        || !running.Device().InitializeDevice(static_cast<int>(camera - devices.begin()), "640x480 24 bit", -1)) {
        std::fprintf(stderr, "the station did not start its camera and remote view\n");
        return 1;
    }
    RunEvents(1000);

    RatioReporter reporter(RatioReporter::Clock::Cpu,
                           {{"Station CPU with 8 viewers against 1 (640x480, 10 fps)",
                             "BM_StationWithRemoteViewers/8", "BM_StationWithRemoteViewers/1", 1.2}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    running.RequestExit();
    for (int waitedMs = 0; !finished && waitedMs < 60000; waitedMs += 100)
        RunEvents(100);
    return 0;
}
