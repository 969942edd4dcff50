#pragma once
// The alarms active at one moment: those of the station (its device) and those of each
// camera slot. A copy: whoever holds it reads it without a lock.

#include "ostrevo/alarms/alarm_kind.h"
#include "ostrevo/base/slots.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

struct ActiveAlarm {
    AlarmKind kind = AlarmKind::NoPicture;
    int slot = -1; // -1: the station
    std::chrono::system_clock::time_point since;
    // What a person reads: "Camera 3B: frozen picture".
    std::string text;
};

struct AlarmSnapshot {
    std::vector<ActiveAlarm> station;
    std::array<std::vector<ActiveAlarm>, kSlotCount> slots;

    bool Empty() const;
    // Every alarm, the station's first, then slot A's, B's, ...
    std::vector<ActiveAlarm> All() const;
};
