#include "ostrevo/shell/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

// A closed terminal or an ended session (SIGHUP) stops the station as Exit does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe is process-wide because a signal handler can reach nothing else.
int g_pipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // Nothing can be done about a full pipe here; a stop is already pending then.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop))
{
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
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
    notifier_.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}
