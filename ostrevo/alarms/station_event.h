#pragma once
// One event the station tells the event command and the person about: an alarm that
// starts or ends, motion that starts or ends on a slot, or the Alarms dialog's test.
// What a camera or the settings give (a device's name, a text) is carried only as data:
// in environment variables and in one JSON line, never as an argument.

#include "ostrevo/alarms/alarm_kind.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class StationEventType { AlarmStart, AlarmEnd, MotionStart, MotionEnd, Test };

struct StationEvent {
    StationEventType type = StationEventType::Test;
    std::optional<AlarmKind> alarm;
    int cameraNumber = 1;
    int slot = -1; // -1: the station as a whole
    std::string device; // the capture device's name as the device list shows it
    std::string text;   // what a person reads
    std::chrono::system_clock::time_point time;
    std::string image; // the slot's newest archived image; empty when there is none
    int merged = 0;    // events of the same kind merged into this one while a command ran
};

// "start", "end", "motion-start", "motion-end", "test": OSTREVO_EVENT.
std::string EventTypeName(StationEventType type);
// "3B" for slot B of camera number 3, "3" for the station.
std::string EventCameraName(int cameraNumber, int slot);
// The time in ISO 8601, UTC, to the second: "2026-12-17T23:40:05Z".
std::string IsoTime(std::chrono::system_clock::time_point time);

// OSTREVO_EVENT, OSTREVO_ALARM (the alarm's key, empty for motion), OSTREVO_CAMERA,
// OSTREVO_SLOT (the letter, empty for the station), OSTREVO_DEVICE, OSTREVO_TEXT,
// OSTREVO_TIME, OSTREVO_IMAGE and OSTREVO_MERGED, in that order. NUL characters, which an
// environment cannot carry, are left out.
std::vector<std::pair<std::string, std::string>> EventEnvironment(const StationEvent& event);
// The same as one line of JSON, ending in "\n", its keys in alphabetical order: "alarm",
// "camera", "device", "event", "image", "merged" (a number), "slot", "text", "time". Text that is not UTF-8
// is carried with its bad bytes replaced.
std::string EventJsonLine(const StationEvent& event);
