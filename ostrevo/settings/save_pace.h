#pragma once
// How often each camera slot's frame is taken and saved: the one rule that the image
// worker paces its ticks and frame-rate texts by, that the archive keeper sizes the
// archives by, and that the options dialog's "Save Every" field edits. A single camera
// is slot A, one frame every SaveEvery. Multiplexing takes one frame every MuxerSpeed
// from the inputs in turn, so each input's slot gets one every MuxerSpeed × inputs.
// Multiplexing switched on with no input taking part has no input to switch to: slot A
// then runs alone at SaveEvery, as a single camera.
//
// A SavePace holds copies of the few settings values the rule reads: made while the
// caller holds SettingsLock, it is then its owner's alone and read without a lock.

#include "ostrevo/base/slots.h"
#include "ostrevo/settings/station_settings.h"

#include <array>
#include <cstdint>

struct SavePace {
    int32_t EnableMux = 0;
    int32_t MuxerSpeed = kDefaultMuxerSpeedMs;
    int32_t SaveEvery = kDefaultSaveEveryMs;
    std::array<bool, kSlotCount> muxerInput{}; // the slot's MuxerInputs is set

    // The caller holds SettingsLock.
    static SavePace Of(const StationSettings& settings);

    // The inputs taking turns: those set while multiplexing is on, else none.
    int32_t InputCount() const;
    // Frames come from the inputs in turn rather than from slot A alone.
    bool Multiplexing() const { return InputCount() > 0; }
    // Whether frames are taken for the slot.
    bool IsActive(int slot) const;
    // From one frame taken to the next, whichever slots they are for.
    int32_t TickMs() const { return Multiplexing() ? MuxerSpeed : SaveEvery; }
    // The frames taken in one turn through the active slots.
    int32_t TicksPerTurn() const { return Multiplexing() ? InputCount() : 1; }
    // From one frame of an active slot to its next: TickMs × TicksPerTurn. Values set in
    // memory are not range-checked, so the product is held at the nearest 32-bit value.
    int32_t PeriodMs() const;

    // The options dialog's field shows PeriodMs and takes a period from LeastEntryMs to
    // MostEntryMs: while multiplexing, the fastest turn through the inputs up to
    // kMuxerSpeedMaxMs, else the range of SaveEvery.
    int64_t LeastEntryMs() const;
    int64_t MostEntryMs() const;
    // Stores what makes an entered period the active slots' PeriodMs: MuxerSpeed (the
    // period ÷ inputs, truncated) while multiplexing, else SaveEvery. The caller holds
    // SettingsLock.
    void StoreEntry(int64_t periodMs, StationSettings& settings) const;
};
