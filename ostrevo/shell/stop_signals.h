#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a call on the window thread: the signal handler
// only writes a byte to a pipe, and a notifier on the window thread's event loop reads it
// and runs the handler there. SIGPIPE is ignored while it lives.

#include "common/unique_handles.h"

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> onStop_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
