/*
 * One question decides the answers here: does at least one input take part while multiplexing is
 * on? Of copies the settings once, and the other methods work from that copy. StoreEntry therefore
 * divides by the copy's input count, whatever the settings it writes to hold by then.
 */
#include "ostrevo/settings/save_pace.h"

#include <algorithm>
#include <limits>

SavePace SavePace::Of(const StationSettings& settings)
{
    SavePace pace;
    pace.EnableMux = settings.EnableMux;
    pace.MuxerSpeed = settings.MuxerSpeed;
    pace.SaveEvery = settings.SaveEvery;
    for (int slot = 0; slot < kSlotCount; ++slot)
        pace.muxerInput[slot] = settings.Cameras[slot].MuxerInputs != 0;
    return pace;
}

int32_t SavePace::InputCount() const
{
    if (EnableMux == 0)
        return 0;
    return static_cast<int32_t>(std::count(muxerInput.begin(), muxerInput.end(), true));
}

bool SavePace::IsActive(int slot) const
{
    return Multiplexing() ? muxerInput.at(slot) : slot == 0;
}

int32_t SavePace::PeriodMs() const
{
    // Widened before multiplying, so the clamp sees the true product.
    const int64_t periodMs = int64_t{TickMs()} * TicksPerTurn();
    return static_cast<int32_t>(std::clamp<int64_t>(periodMs, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int64_t SavePace::LeastEntryMs() const
{
    return Multiplexing() ? int64_t{kMuxerSpeedMinMs} * InputCount() : kSaveEveryMinMs;
}

int64_t SavePace::MostEntryMs() const
{
    return Multiplexing() ? kMuxerSpeedMaxMs : kSaveEveryMaxMs;
}

void SavePace::StoreEntry(int64_t periodMs, StationSettings& settings) const
{
    // Multiplexing also means the divisor is at least 1. With 3 inputs, 1000 ms stores 333, which
    // PeriodMs then gives as 999.
    if (Multiplexing())
        settings.MuxerSpeed = static_cast<int32_t>(periodMs / InputCount());
    else
        settings.SaveEvery = static_cast<int32_t>(periodMs);
}
