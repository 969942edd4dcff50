#pragma once
// Watches the machine's video sources while the object lives: every camera that comes,
// goes or changes is announced on the event loop of the thread that made the object.
// The news carries no detail: the catalog, read again, tells what is there now.
//
// Threads: made, used and destroyed on one thread with an event loop (the window thread).
// The providers post their news from their own threads; it reaches that loop as a queued
// call, several pieces of news that arrive together as one call.

#include "ostrevo/capture/video_source_monitor.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class DeviceWatch {
public:
    using Changed = std::function<void()>;

    explicit DeviceWatch(Changed changed);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // False when the monitor could not be started; nothing is then announced.
    bool Watching() const { return subscription_ && subscription_->Running(); }

private:
    void OnNews();

    Changed changed_;
    std::atomic<bool> pending_{false};
    // Receives the queued calls; destroying it discards those not yet delivered.
    std::unique_ptr<QObject> context_;
    // Declared last: gone first, so no news arrives for a context that is gone.
    std::unique_ptr<VideoSourceSubscription> subscription_;
};
