#include "ostrevo/shell/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

// A closed terminal or an ended session (SIGHUP) stops the station as Exit does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's writing end as the signal handler sees it: a handler can reach nothing but
// process-wide plain data. The StopSignals object owns the descriptor.
volatile sig_atomic_t g_writeFd = -1;

void OnSignal(int)
{
    const char byte = 1;
    // Nothing can be done about a full pipe here; a stop is already pending then.
    [[maybe_unused]] const ssize_t written = write(g_writeFd, &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop))
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.Reset(ends[0]);
    writeEnd_.Reset(ends[1]);
    g_writeFd = writeEnd_.Get();
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.Get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (read(readEnd_.Get(), buffer, sizeof buffer) > 0) {
        }
        if (onStop_)
            onStop_();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int stopSignal : kStopSignals)
        sigaction(stopSignal, &action, nullptr);
    // A closed pipe (a log reader gone, a peer that hung up) is an error of that write,
    // never a reason to end the station without saving.
    std::signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals()
{
    for (const int stopSignal : kStopSignals)
        std::signal(stopSignal, SIG_DFL);
    g_writeFd = -1;
    notifier_.reset();
}
