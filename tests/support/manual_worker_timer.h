#pragma once
// A WorkerTimer that runs only when the test says so. It records every delay armed,
// fires the armed timer on demand (its clock moving on by that delay first) and lets
// the test move its clock by hand, e.g. for the time a frame takes. Like a real timer
// it stays armed until killed, so a step that arms without killing first is reported.
// One thread only.

#include "ostrevo/workers/worker_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class ManualWorkerTimer final : public WorkerTimer {
public:
    // The worker's timer step, run by Fire.
    void SetStep(std::function<void()> step) { step_ = std::move(step); }

    void Arm(int delayMs) override
    {
        if (armed_)
            ADD_FAILURE() << "a timer of " << delayMs << " ms armed while one of " << delayMs_ << " ms is pending";
        armed_ = true;
        delayMs_ = delayMs;
        delays_.push_back(delayMs);
    }
    void Kill() override { armed_ = false; }
    TimePoint Now() const override { return now_; }

    void Advance(std::chrono::milliseconds by) { now_ += by; }

    bool Armed() const { return armed_; }
    // The delay of the armed timer; meaningful while Armed().
    int ArmedDelayMs() const { return delayMs_; }

    // Lets the armed timer run out and runs the step; the delay that ran out, or -1
    // (a failure) when nothing was armed.
    int Fire()
    {
        if (!armed_) {
            ADD_FAILURE() << "fired with no timer armed";
            return -1;
        }
        const int firedMs = delayMs_;
        now_ += std::chrono::milliseconds(firedMs);
        step_();
        return firedMs;
    }

    // The delays armed since the last call, in order.
    std::vector<int> TakeDelays() { return std::exchange(delays_, {}); }

private:
    std::function<void()> step_ = [] {};
    TimePoint now_ = TimePoint() + std::chrono::hours(1);
    bool armed_ = false;
    int delayMs_ = 0;
    std::vector<int> delays_;
};
