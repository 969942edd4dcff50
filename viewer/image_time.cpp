#include "viewer/image_time.h"

#include <algorithm>
#include <optional>

std::string ImageTimeText(int64_t timeValue)
{
    return QDateTime::fromSecsSinceEpoch(timeValue, QTimeZone::systemTimeZone())
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        .toStdString();
}

// The wall clock read as if it were UTC, less each offset the zone had in the day around
// it, gives every moment the clocks showed that time; the earliest one wins. None fits
// in a gap, where Qt's own reading stands.
int64_t WallClockToTimeValue(const QDateTime& wallClock, const QTimeZone& zone)
{
    const int64_t asUtc = QDateTime(wallClock.date(), wallClock.time(), QTimeZone::utc()).toSecsSinceEpoch();
    constexpr int64_t kDay = 86400;
    std::optional<int64_t> earliest;
    for (const int64_t around : {asUtc - kDay, asUtc + kDay}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(around, QTimeZone::utc()));
        const int64_t moment = asUtc - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(moment, QTimeZone::utc())) == offset)
            earliest = earliest ? std::min(*earliest, moment) : moment;
    }
    return earliest ? *earliest : QDateTime(wallClock.date(), wallClock.time(), zone).toSecsSinceEpoch();
}
