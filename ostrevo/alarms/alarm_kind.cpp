/*
 * Maps alarm kinds to fixed strings, one set for people and one for programs, through switches
 * without a default, so a compiler that warns about unhandled enumerators can point at a kind
 * added later.
 */
#include "ostrevo/alarms/alarm_kind.h"

std::string AlarmTitle(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::NoPicture:
        return "no picture";
    case AlarmKind::FrozenPicture:
        return "frozen picture";
    case AlarmKind::Covered:
        return "covered or blind";
    case AlarmKind::NotRecording:
        return "not recording";
    case AlarmKind::Disk:
        return "disk problem";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string AlarmKey(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::NoPicture:
        return "no-picture";
    case AlarmKind::FrozenPicture:
        return "frozen";
    case AlarmKind::Covered:
        return "covered";
    case AlarmKind::NotRecording:
        return "not-recording";
    case AlarmKind::Disk:
        return "disk";
    }
    return {};
}
