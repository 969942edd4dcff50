// The capture layer's costs on the simulated camera at 1280 x 720, 24 bit:
// - GrabFrame (newest sample turned bottom-up into a pooled frame) next to a plain
//   memcpy of the same bytes; the grab should stay within twice the copy.
// - The CPU the running graph itself takes, with nobody grabbing, as a share of one core.

#include "common/user_messages.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/dx_video.h"
#include "ostrevo/capture/monitored_devices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;

class SilentMessages : public UserMessages {
public:
    void Show(const std::string&, const std::string&, MessageIcon) override {}
};

// A running graph of the simulated camera at 1280 x 720, 24 bit, with a first sample.
class RunningCamera {
public:
    RunningCamera() : video_(messages_)
    {
        setenv("OSTREVO_SIMULATED_DEVICES", "1", 1);
        EnsureGstInitialized();
        const int cameraIndex = static_cast<int>(EnumerateMonitoredDevices().size());
        if (video_.Initialize(cameraIndex, nullptr, "1280x720 24 bit") != 0)
            return;
        for (int i = 0; i < 1000 && !video_.GrabFrame(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CDXVideo& Video() { return video_; }

private:
    SilentMessages messages_;
    CDXVideo video_;
};

RunningCamera& Camera()
{
    static RunningCamera camera;
    return camera;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_GrabFrame1280x720(benchmark::State& state)
{
    CDXVideo& video = Camera().Video();
    if (!video.GrabFrame()) {
        state.SkipWithError("the simulated camera delivers no frame");
        return;
    }
    for (auto _ : state) {
        std::optional<FrameBuffer> frame = video.GrabFrame();
        benchmark::DoNotOptimize(frame->pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_GrabFrame1280x720)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame1280x720(benchmark::State& state)
{
    std::vector<uint8_t> source(kFrameBytes, 0x5A);
    std::vector<uint8_t> target(kFrameBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame1280x720)->Unit(benchmark::kMicrosecond);

// Wall time is the sampling window; the counter is the graph's CPU share of one core.
void BM_RunningGraphCpu1280x720(benchmark::State& state)
{
    Camera();
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.counters["cpu_percent_of_one_core"] = (ProcessCpuSeconds() - cpuBefore) / wallSeconds * 100.0;
    }
}
BENCHMARK(BM_RunningGraphCpu1280x720)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
