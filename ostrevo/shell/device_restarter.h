#pragma once
// When a device that failed, could not be started or could not be reached is started
// again, and whether the video waits for its device to come back to the device list: 1 s
// after the first failure, then at doubling delays up to 30 s, for every kind of device,
// until frames flow from it again, which alone brings the delay back to 1 s. A start that
// succeeds but whose device fails before its first frame (a network camera whose stream
// is refused) is one more failure, so an unreachable camera is tried ever less often. A
// device that left the list (unplugged) is not started until it is back. The one-shot
// timer is injected, so tests drive the restarts without waiting; when it runs out its
// owner starts the device. Window thread.

#include "ostrevo/workers/worker_timer.h"

#include <chrono>

class DeviceRestarter {
public:
    static constexpr std::chrono::seconds kFirstDelay{1};
    static constexpr std::chrono::seconds kLongestDelay{30};

    explicit DeviceRestarter(WorkerTimer& timer) : timer_(timer) {}
    DeviceRestarter(const DeviceRestarter&) = delete;
    DeviceRestarter& operator=(const DeviceRestarter&) = delete;

    // The device failed: a start is due after the delay returned, and the next failure
    // waits twice as long, up to kLongestDelay.
    std::chrono::seconds Schedule();
    // Frames flow from the device: the next failure is tried again after kFirstDelay.
    void FramesFlow() { nextDelay_ = kFirstDelay; }
    // No start is due any more (the station closes); the delay stays, since the device
    // has not shown it works.
    void Cancel();
    // The device left the device list: nothing is started until it is back.
    void DeviceLeft();
    // The device is listed again; the owner starts it.
    void DeviceBack() { waitingForDevice_ = false; }
    bool WaitsForDevice() const { return waitingForDevice_; }
    // The person starts or stops the video: nothing is due or waited for, and a failure
    // starts over at kFirstDelay.
    void Reset();
    // The timer ran out; the owner starts the device now.
    void TimerRanOut() { pending_ = false; }
    bool Pending() const { return pending_; }

private:
    WorkerTimer& timer_;
    std::chrono::seconds nextDelay_ = kFirstDelay;
    bool pending_ = false;
    bool waitingForDevice_ = false;
};
