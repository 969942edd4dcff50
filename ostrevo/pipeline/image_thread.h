#pragma once
// The image worker: a thread whose one-shot timers pace the frame tick (FrameTicker).
// Its event loop delivers the worker messages and the timer to the ticker on the
// worker's own thread; other threads only post it the worker messages.

#include "ostrevo/pipeline/frame_ticker.h"
#include "ostrevo/workers/worker_thread.h"
#include "ostrevo/workers/worker_timer.h"

class CImageThread final : public WorkerThread, private WorkerTimer {
    Q_OBJECT

public:
    using Dependencies = FrameTicker::Dependencies;

    CImageThread(WorkerRegistry& registry, const Dependencies& dependencies,
                 ImageSaver::Clock clock = [] { return std::time(nullptr); });
    ~CImageThread() override;

protected:
    void HandleStop() override;
    void HandleStart() override;
    void HandleReload() override;
    void HandleTimer() override;

private:
    // The thread's own precise one-shot timer and the steady clock.
    void Arm(int delayMs) override;
    void Kill() override;
    TimePoint Now() const override;

    FrameTicker ticker_;
};
