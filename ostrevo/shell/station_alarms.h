#pragma once
// The station's health alarms at work: the health monitor that the image worker reports
// to, looked at once a second on the window thread together with what the window thread
// knows (whether the video is on, the device's name, the disk floor's cuts). Each alarm
// that starts or ends goes to the log (the standard error stream) and to the listener
// (the windows: slot texts, tray, notifications); each alarm and motion event goes to the
// event command. Window thread, apart from Monitor() and Snapshot(), which any thread
// may use.

#include "ostrevo/alarms/event_command.h"
#include "ostrevo/alarms/health_monitor.h"
#include "ostrevo/base/archive_stats.h"
#include "ostrevo/settings/alarm_settings.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

class StationAlarms {
public:
    static constexpr std::chrono::seconds kLookPeriod{1};

    // What the window thread knows at each look: whether the video is on, and the name
    // of its device.
    struct DeviceState {
        bool videoOn = false;
        std::string deviceName;
    };
    using DeviceStateSource = std::function<DeviceState()>;
    // Told of every alarm start and end, with the alarms active after it.
    using Listener = std::function<void(const StationEvent& event, const AlarmSnapshot& active)>;

    // The alarms read the disk floor's cuts from the statistics and the device's state
    // from the source; they log to the standard error stream.
    StationAlarms(const ArchiveStats& stats, DeviceStateSource device);

    // Takes the alarm settings (after a load or a dialog's change).
    void Apply(const AlarmSettings& settings, int cameraNumber);
    void SetListener(Listener listener) { listener_ = std::move(listener); }
    // Looks once a second from now on, on the window thread's timer.
    void Start();
    // One look: what starts and ends now is told.
    void Look();

    HealthMonitor& Monitor() { return monitor_; }
    EventCommand& Command() { return command_; }
    // The alarms active now, for whoever shows them (the windows, a remote view).
    AlarmSnapshot Snapshot() const { return monitor_.Snapshot(); }
    const std::string& CommandLine() const { return commandLine_; }

private:
    const ArchiveStats& stats_;
    DeviceStateSource device_;
    EventCommand::Log log_;
    HealthMonitor monitor_;
    EventCommand command_;
    std::string commandLine_;
    Listener listener_;
    QTimer timer_;
};
