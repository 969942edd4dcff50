#pragma once
// The "Save Every" field of the camera options: the save period in seconds, shown with
// three decimals and read back to whole milliseconds, with the range the station allows.
// A multiplexed camera gets one frame per full cycle, so while multiplexing the field
// is the cycle (MuxerSpeed × MuxedInputCount) and an entry sets MuxerSpeed from it.
// Multiplexing switched on with no input taking part runs slot A alone at SaveEvery
// (as the image worker does), so the field is then SaveEvery and nothing is divided by
// a count of 0. Numbers are read and written with "." whatever the desktop's language.
// Any thread.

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
    int32_t ShownMs() const { return shownMs_; }
    bool Allows(int64_t periodMs) const { return periodMs >= minMs_ && periodMs <= maxMs_; }
    // The "Invalid Value" text for a period outside the range.
    std::string RefusalText() const;
    // Stores an allowed period: MuxerSpeed (the period ÷ inputs, truncated) while
    // multiplexing, else SaveEvery. The caller holds SettingsLock.
    void Store(int64_t periodMs, StationSettings& settings) const;

private:
    int32_t muxedInputs_ = 0; // 0: the single camera's SaveEvery
    int32_t shownMs_ = 0;
    int64_t minMs_ = 0;
    int64_t maxMs_ = 0;
};
