#pragma once
// A one-shot timer on the window thread's event loop, with the steady clock, for the
// parts of the station that take an injected timer (tests give them a manual one). The
// step runs on the window thread when an armed timer runs out.

#include "ostrevo/workers/worker_timer.h"

#include <QTimer>

#include <functional>
#include <utility>

class WindowThreadTimer final : public WorkerTimer {
public:
    explicit WindowThreadTimer(std::function<void()> step) : step_(std::move(step))
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step_(); });
    }

    void Arm(int delayMs) override { timer_.start(delayMs); }
    void Kill() override { timer_.stop(); }
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }

private:
    std::function<void()> step_;
    QTimer timer_;
};
