/*
 * Feeds the health monitor and passes on what it finds. Each look hands the monitor the video
 * state and the slots' disk floor figures before it evaluates, so the events rest on current
 * values. An alarm's start or end goes to the log and the listener first; then every event, motion
 * included, goes to the command.
 */
#include "ostrevo/shell/station_alarms.h"

#include <cstdio>

namespace {

void ToErrorStream(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

StationAlarms::StationAlarms(const ArchiveStats& stats, DeviceStateSource device)
    : stats_(stats), device_(std::move(device)), log_(ToErrorStream), command_(log_)
{
    timer_.setInterval(kLookPeriod);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
}

void StationAlarms::Apply(const AlarmSettings& settings, int cameraNumber)
{
    monitor_.SetCameraNumber(cameraNumber);
    monitor_.SetSettings(settings);
    // The kept line starts empty, so an empty command in the first settings is not handed over.
    if (settings.EventCommand != commandLine_) {
        commandLine_ = settings.EventCommand;
        command_.SetCommandLine(commandLine_);
    }
}

void StationAlarms::Start()
{
    timer_.start();
}

void StationAlarms::Look()
{
    const DeviceState device = device_ ? device_() : DeviceState{};
    monitor_.SetVideoOn(device.videoOn);
    for (int slot = 0; slot < kSlotCount; ++slot)
        monitor_.DiskFloorCut(slot, stats_.KeptByDiskFloor(slot));

    for (StationEvent& event : monitor_.Evaluate()) {
        event.device = device.deviceName;
        const bool alarm = event.type == StationEventType::AlarmStart || event.type == StationEventType::AlarmEnd;
        if (alarm) {
            log_(event.text);
            if (listener_)
                listener_(event, monitor_.Snapshot());
        }
        command_.Run(event);
    }
}
