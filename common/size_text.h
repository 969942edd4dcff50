#pragma once
// The texts the station and the viewer show for byte counts and time spans. Pure
// functions; any thread.

#include <string>

// "%.2f %s" in KB, MB, GB or TB (units of 1024, chosen by thresholds of 1000: 1000 KB
// and more show as MB); a negative count shows as 0.00 KB.
std::string FormatSizeText(double bytes);

// The span of count intervals of intervalMs as "%.0fdays %.0fhr %.0fmin %.0fsec".
std::string FormatDuration(double intervalMs, double count);
