/*
 * Scales a byte count or time span in double arithmetic, picks or splits the units, and hands the
 * numbers to StringPrintf.
 */
#include "common/size_text.h"

#include "common/text_format.h"

#include <cmath>
#include <cstdio>

std::string FormatSizeText(double bytes)
{
    const double kilo = bytes * (1.0 / 1024);
    const double mega = kilo * (1.0 / 1024);
    const double giga = mega * (1.0 / 1024);
    const double tera = giga * (1.0 / 1024);

    double value = kilo;
    const char* unit = "KB";
    // Largest unit first, since a terabyte count passes the lower tests too; 1024000 bytes is 1000
    // KB and gives 0.98 MB.
    if (giga >= 1000) {
        value = tera;
        unit = "TB";
    } else if (mega >= 1000) {
        value = giga;
        unit = "GB";
    } else if (kilo >= 1000) {
        value = mega;
        unit = "MB";
    }
    if (value < 0)
        value = 0;

    return StringPrintf("%.2f %s", value, unit);
}

std::string FormatDuration(double intervalMs, double count)
{
    const double seconds = intervalMs * 0.001 * count;
    const double perDay = 1.0 / 86400;
    const double perHour = 1.0 / 3600;
    const double perMinute = 1.0 / 60;

    const double days = std::floor(seconds * perDay);
    // Each field is the whole count of its unit less what larger units hold: 90061 seconds give 25
    // - 24 = 1 hour.
    const double hours = std::floor(seconds * perHour) - 24 * std::floor(seconds * perDay);
    const double minutes = std::floor(seconds * perMinute) - 60 * std::floor(seconds * perHour);
    const double wholeSeconds = std::floor(seconds) - 60 * std::floor(seconds * perMinute);

    return StringPrintf("%.0fdays %.0fhr %.0fmin %.0fsec", days, hours, minutes, wholeSeconds);
}
