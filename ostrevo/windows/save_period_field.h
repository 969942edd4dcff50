#pragma once
// The "Save Every" field of the camera options: the save period in seconds, shown with
// three decimals and read back to whole milliseconds. What period it shows, the range it
// takes and the setting an entry goes to are the station's save pace (SavePace); a
// multiplexed camera gets one frame per turn through the inputs, so while multiplexing
// the field is the whole turn. Numbers are read and written with "." whatever the
// desktop's language. Any thread.

#include "ostrevo/settings/save_pace.h"
#include "ostrevo/settings/station_settings.h"

#include <cstdint>
#include <string>

// Whole milliseconds of a decimal number of seconds: leading blanks, an optional sign,
// digits with an optional decimal point, an optional exponent; anything after ends the
// number, and text that is no number reads as 0. Truncated toward zero; numbers beyond
// 64 bits are held at the nearest 64-bit value.
int64_t ReadSecondsAsMs(const std::string& text);

// Milliseconds as seconds with three decimals, as "%.3f" writes them in the C locale.
std::string SecondsText(int64_t periodMs);

// Which period the field edits, read from the settings (the caller holds SettingsLock).
class SavePeriodRule {
public:
    explicit SavePeriodRule(const StationSettings& settings);

    // The period the field shows.
    int32_t ShownMs() const { return pace_.PeriodMs(); }
    bool Allows(int64_t periodMs) const
    {
        return periodMs >= pace_.LeastEntryMs() && periodMs <= pace_.MostEntryMs();
    }
    // The "Invalid Value" text for a period outside the range.
    std::string RefusalText() const;
    // Stores an allowed period. The caller holds SettingsLock.
    void Store(int64_t periodMs, StationSettings& settings) const { pace_.StoreEntry(periodMs, settings); }

private:
    SavePace pace_;
};
