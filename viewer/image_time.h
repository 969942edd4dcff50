#pragma once
// The save time of an archive image as the viewer shows it, and the person's local date
// and time read back as a save time. Any thread.

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <string>

// "yyyy-MM-dd hh:mm:ss" in the system's time zone.
std::string ImageTimeText(int64_t timeValue);

// Seconds since 1970 of a date and time on the wall clock of the zone. A time the clocks
// skipped (the spring change) counts as that many minutes after the change; a time they
// showed twice (the autumn change) as its first occurrence.
int64_t WallClockToTimeValue(const QDateTime& wallClock, const QTimeZone& zone = QTimeZone::systemTimeZone());
