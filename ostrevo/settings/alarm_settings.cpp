/*
 * Each number is forced into its range: a delay of -5 becomes 0, 100000 becomes 86400, a disk
 * switch of 7 becomes 1.
 */
#include "ostrevo/settings/alarm_settings.h"

#include <algorithm>

AlarmSettings CheckedAlarmSettings(AlarmSettings settings)
{
    for (int32_t* delay : {&settings.AlarmNoPicture, &settings.AlarmFrozen, &settings.AlarmCovered,
                           &settings.AlarmNotRecording})
        *delay = std::clamp(*delay, 0, AlarmSettings::kLongestDelaySeconds);
    settings.AlarmDisk = settings.AlarmDisk != 0 ? 1 : 0;
    return settings;
}
