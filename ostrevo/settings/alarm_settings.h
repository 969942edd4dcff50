#pragma once
// Which health alarms a station copy raises, after how long, and the event command it
// runs on alarms and motion. Kept in the station copy's key of the settings store:
//   EventCommand (string, empty: none), AlarmNoPicture, AlarmFrozen, AlarmCovered,
//   AlarmNotRecording (int, seconds before the alarm starts; 0: the alarm is off),
//   AlarmDisk (int, 1 on, 0 off).
// Part of StationSettings: read and written under SettingsLock.

#include <cstdint>
#include <string>

struct AlarmSettings {
    static constexpr int32_t kLongestDelaySeconds = 24 * 60 * 60;

    std::string EventCommand;
    int32_t AlarmNoPicture = 30;
    int32_t AlarmFrozen = 60;
    int32_t AlarmCovered = 60;
    // The least wait; an archive saving every frame waits at least 10 of its periods.
    int32_t AlarmNotRecording = 30;
    int32_t AlarmDisk = 1;

    bool operator==(const AlarmSettings&) const = default;
};

// Delays brought into 0..kLongestDelaySeconds (a negative one is off) and the disk
// switch into 0..1, as loaded from a store that may hold anything.
AlarmSettings CheckedAlarmSettings(AlarmSettings settings);
