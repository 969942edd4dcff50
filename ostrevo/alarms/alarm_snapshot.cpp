/*
 * Tests or flattens the alarm lists, walking the station's list and then the slots in index order;
 * the flattened list holds copies.
 */
#include "ostrevo/alarms/alarm_snapshot.h"

bool AlarmSnapshot::Empty() const
{
    if (!station.empty())
        return false;
    for (const std::vector<ActiveAlarm>& slot : slots) {
        if (!slot.empty())
            return false;
    }
    return true;
}

std::vector<ActiveAlarm> AlarmSnapshot::All() const
{
    std::vector<ActiveAlarm> all = station;
    for (const std::vector<ActiveAlarm>& slot : slots)
        all.insert(all.end(), slot.begin(), slot.end());
    return all;
}
