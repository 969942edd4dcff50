// What watching one 640 x 480 camera at 10 frames a second through the remote view costs
// the station, with one viewer and with eight: the process's CPU time while the viewers
// (curl processes, whose own time is not counted) read the MJPEG stream over HTTPS. A
// thread stands in for the image worker: while someone watches it encodes each frame
// once and publishes it, as the station does with no file saved. The logins (one slow
// hash per viewer) happen before the measured time; after the tables the ratio of eight
// viewers to one is printed against its goal.

#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/remote/password_hash.h"
#include "ostrevo/remote/remote_view_server.h"
#include "ostrevo/remote/tls_identity.h"
#include "ratio_reporter.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/test_frames.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr auto kFramePeriod = std::chrono::milliseconds(100);
constexpr auto kWatchedTime = std::chrono::seconds(6);
constexpr const char* kPassword = "bench password";

// A smooth picture with a moving square, compressing as a camera's picture does.
FrameBuffer Picture(int step)
{
    FrameBuffer frame = test_frames::SolidFrame(kWidth, kHeight, 24, 0x405060);
    for (int y = 0; y < kHeight; y += 8)
        test_frames::FillRect(frame, 0, y, kWidth, 8, static_cast<uint32_t>(0x202020 + (y / 8) * 0x010203));
    test_frames::FillRect(frame, (step * 7) % (kWidth - 80), (step * 5) % (kHeight - 80), 80, 80, 0xE0C040);
    return frame;
}

void BM_RemoteViewers(benchmark::State& state)
{
    const int viewers = static_cast<int>(state.range(0));
    TempDir dir;
    std::string problem;
    const std::optional<TlsIdentity> identity = StationTlsIdentity(StationTlsFiles(dir.File("store"), 1), problem);
    RecordingDisplay display;
    CameraViews views(display);
    RemoteViewSettings settings;
    settings.enabled = true;
    settings.port = 0;
    settings.userName = "bench";
    settings.passwordHash = MakePasswordHash(kPassword).value_or("");
    std::unique_ptr<RemoteViewServer> server = RemoteViewServer::Start(
        settings, identity ? &*identity : nullptr, {views, 1, [] { return std::string("{}"); }},
        [](const std::string&) {}, problem);
    if (!server) {
        state.SkipWithError(problem.c_str());
        return;
    }

    std::atomic<bool> publishing{true};
    std::thread worker([&] {
        auto next = std::chrono::steady_clock::now();
        for (int step = 0; publishing; ++step) {
            if (views[0].Live().Watched()) {
                if (auto jpeg = EncodeFrameJpeg(Picture(step), 75))
                    views[0].Live().Publish(std::move(*jpeg));
            }
            next += kFramePeriod;
            std::this_thread::sleep_until(next);
        }
    });

    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<QProcess>> clients;
        const QString url = QStringLiteral("https://localhost:%1/stream/A").arg(server->Port());
        for (int i = 0; i < viewers; ++i) {
            auto client = std::make_unique<QProcess>();
            client->start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-k"), QStringLiteral("-u"),
                                                   QStringLiteral("bench:") + QString::fromLatin1(kPassword),
                                                   QStringLiteral("-o"), QStringLiteral("/dev/null"), url});
            clients.push_back(std::move(client));
        }
        // Logged in and streaming before the clock runs.
        while (server->Clients() < static_cast<unsigned>(viewers))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.ResumeTiming();
        std::this_thread::sleep_for(kWatchedTime);
        state.PauseTiming();
        for (auto& client : clients) {
            client->terminate();
            client->waitForFinished();
        }
        state.ResumeTiming();
    }
    publishing = false;
    worker.join();
    state.counters["viewers"] = viewers;
}
BENCHMARK(BM_RemoteViewers)->Arg(1)->Arg(8)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu,
                           {{"CPU of 8 viewers against 1 (640x480, 10 fps)", "BM_RemoteViewers/8",
                             "BM_RemoteViewers/1", 1.2}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
