#pragma once
// The station's health alarms: what each is called where a person reads it and where a
// program reads it (the event command's OSTREVO_ALARM).

#include <string>

enum class AlarmKind {
    NoPicture,    // the device gives no picture: failed, unplugged, reconnecting, stalled
    FrozenPicture, // the pictures are byte-identical
    Covered,      // the pictures are near-uniform: no detail anywhere
    NotRecording, // archiving or the static file is on for every frame, and nothing lands
    Disk,         // a save failed with room on the disk, or the disk floor cut the retention
};

inline constexpr AlarmKind kAllAlarmKinds[] = {AlarmKind::NoPicture, AlarmKind::FrozenPicture, AlarmKind::Covered,
                                               AlarmKind::NotRecording, AlarmKind::Disk};

// "no picture", "frozen picture", "covered or blind", "not recording", "disk problem".
std::string AlarmTitle(AlarmKind kind);
// "no-picture", "frozen", "covered", "not-recording", "disk".
std::string AlarmKey(AlarmKind kind);
