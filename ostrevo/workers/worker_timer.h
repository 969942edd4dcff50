#pragma once
// The one-shot timer and the steady clock a worker paces its steps with. The worker's
// thread implements it on its own event loop; a test drives the same steps by hand.
// Arm and Kill are called on the thread that runs the steps; when an armed timer runs
// out, that thread runs the worker's timer step.

#include <chrono>

class WorkerTimer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~WorkerTimer() = default;

    // Arming replaces nothing: the caller kills the current timer first.
    virtual void Arm(int delayMs) = 0;
    virtual void Kill() = 0;
    virtual TimePoint Now() const = 0;
};
