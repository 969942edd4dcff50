#pragma once
// The device setup's restart timer in the test's hand: a restart that is due runs only
// when the test fires it, so the tests of failing and reconnecting devices never sit
// through the real delays. One thread only.

#include "ostrevo/shell/device_setup.h"
#include "support/manual_worker_timer.h"

#include <functional>
#include <memory>
#include <utility>

class ManualRestartTimer {
public:
    // What the device setup makes its restart timer with.
    DeviceSetup::RestartTimerFactory Factory()
    {
        return [this](std::function<void()> step) {
            auto timer = std::make_unique<ManualWorkerTimer>();
            timer->SetStep(std::move(step));
            timer_ = timer.get();
            return timer;
        };
    }

    // The timer the device setup made; only after it was made.
    ManualWorkerTimer& Timer() { return *timer_; }

    // Runs the restart the device setup waits for, if it waits for one: for a wait that
    // needs the device started again.
    void FireIfDue(const DeviceSetup& setup)
    {
        if (timer_ && timer_->Armed() && setup.Restarting())
            timer_->Fire();
    }

private:
    ManualWorkerTimer* timer_ = nullptr;
};
