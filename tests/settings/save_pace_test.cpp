/*
 * Checks how a SavePace turns station settings into the time between two saves of a slot, and how
 * an entered time goes back into them. Seed writes a table row into fresh settings, PaceOf takes a
 * copy under the settings lock, and ActiveSlots makes the copy's slots comparable as letters. With
 * inputs to switch between, the period is MuxerSpeed times their number; otherwise it is
 * SaveEvery, for slot A alone. StoreEntry works the other way and changes the settings, not the
 * pace.
 */
#include "ostrevo/settings/save_pace.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// The ends of the range, where a turn of several inputs no longer fits: kMax times 2 is expected
// back as kMax, and kMin times 3 as kMin.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A multiplex setting: EnableMux, the slots taking part, MuxerSpeed, SaveEvery.
struct Station {
    int32_t enableMux = 0;
    // Slot numbers from 0 to 7; Seed uses them directly as indexes into Cameras.
    std::vector<int> inputs;
    int32_t muxerSpeed = 250;
    int32_t saveEvery = 1000;
};

// Turns inputs on but never off, so it needs settings that have none set yet.
void Seed(StationSettings& settings, const Station& station)
{
    settings.EnableMux = station.enableMux;
    settings.MuxerSpeed = station.muxerSpeed;
    settings.SaveEvery = station.saveEvery;
    for (int input : station.inputs)
        settings.Cameras[static_cast<size_t>(input)].MuxerInputs = 1;
}

SavePace PaceOf(const StationSettings& settings)
{
    // Held while the values are read and released on return; the pace handed back needs no lock.
    // An ASSERT cannot be used here, as it works only in functions returning void.
    const auto lock = settings.Lock();
    EXPECT_TRUE(lock);
    return SavePace::Of(settings);
}

std::string ActiveSlots(const SavePace& pace)
{
    std::string letters;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (pace.IsActive(slot))
            letters += SlotLetter(slot);
    return letters;
}

} // namespace

TEST(SavePace, EachActiveSlotIsTakenOncePerTurnThroughTheInputs)
{
    struct Case {
        const char* name;
        Station station;
        int32_t inputCount;
        const char* active;
        int32_t tickMs;
        int32_t ticksPerTurn;
        int32_t periodMs;
        int64_t leastEntryMs;
        int64_t mostEntryMs;
    };
    // "three inputs" switches every 250 ms, so a slot's turn comes every 750 ms, and the shortest
    // period that can be entered is 3 times 100 ms. SaveEvery plays no part there: "three inputs
    // without A" has 300 and still ticks every 500 ms. Without multiplexing, SaveEvery is the tick
    // and the limits are 100 and 60000.
    const Case cases[] = {
        {"single camera", {0, {}, 250, 1000}, 0, "A", 1000, 1, 1000, 100, 60000},
        {"inputs ignored while off", {0, {0, 1, 2}, 250, 1000}, 0, "A", 1000, 1, 1000, 100, 60000},
        {"one input", {1, {3}, 250, 1000}, 1, "D", 250, 1, 250, 100, 15000},
        {"three inputs", {1, {0, 1, 2}, 250, 1000}, 3, "ABC", 250, 3, 750, 300, 15000},
        {"three inputs without A", {1, {2, 5, 7}, 500, 300}, 3, "CFH", 500, 3, 1500, 300, 15000},
        {"all eight", {1, {0, 1, 2, 3, 4, 5, 6, 7}, 15000, 1000}, 8, "ABCDEFGH", 15000, 8, 120000, 800, 15000},
        // No input to switch to: slot A alone, as a single camera.
        {"on with no input", {1, {}, 250, 1000}, 0, "A", 1000, 1, 1000, 100, 60000},
        {"on with no input, SaveEvery 2.5 s", {1, {}, 100, 2500}, 0, "A", 2500, 1, 2500, 100, 60000},
        // Values set in memory are not range-checked: the turn is held at 32 bits.
        {"a speed too large for the turn", {1, {0, 1}, kMax, 1000}, 2, "AB", kMax, 2, kMax, 200, 15000},
        {"a speed too small for the turn", {1, {0, 1, 2}, kMin, 1000}, 3, "ABC", kMin, 3, kMin, 300, 15000},
        {"the largest single period", {0, {}, 250, kMax}, 0, "A", kMax, 1, kMax, 100, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationSettings settings;
        Seed(settings, c.station);
        const SavePace pace = PaceOf(settings);
        EXPECT_EQ(pace.InputCount(), c.inputCount);
        EXPECT_EQ(pace.Multiplexing(), c.inputCount > 0);
        EXPECT_EQ(ActiveSlots(pace), c.active);
        EXPECT_EQ(pace.TickMs(), c.tickMs);
        EXPECT_EQ(pace.TicksPerTurn(), c.ticksPerTurn);
        EXPECT_EQ(pace.PeriodMs(), c.periodMs);
        EXPECT_EQ(pace.LeastEntryMs(), c.leastEntryMs);
        EXPECT_EQ(pace.MostEntryMs(), c.mostEntryMs);
    }
}

TEST(SavePace, AnEnteredPeriodIsStoredWhereItBecomesTheSlotsPeriod)
{
    struct Case {
        const char* name;
        Station station;
        int64_t enteredMs;
        int32_t saveEvery; // stored afterwards
        int32_t muxerSpeed;
        int32_t periodAfterMs;
    };
    // The entered time is divided by the number of inputs: 1000 over 3 is stored as 333, so the
    // period comes out as 999, and 15000 over 8 as 1875. Without inputs it goes to SaveEvery
    // unchanged. In both cases the other setting keeps its value.
    const Case cases[] = {
        {"single camera", {0, {}, 250, 1000}, 2500, 2500, 250, 2500},
        {"inputs ignored while off", {0, {0, 1, 2}, 250, 1000}, 200, 200, 250, 200},
        {"one input", {1, {4}, 250, 1000}, 800, 1000, 800, 800},
        {"three inputs, truncated", {1, {0, 1, 2}, 250, 1000}, 1000, 1000, 333, 999},
        {"all eight", {1, {0, 1, 2, 3, 4, 5, 6, 7}, 250, 1000}, 15000, 1000, 1875, 15000},
        {"on with no input", {1, {}, 250, 1000}, 2000, 2000, 250, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationSettings settings;
        Seed(settings, c.station);
        PaceOf(settings).StoreEntry(c.enteredMs, settings);
        EXPECT_EQ(settings.SaveEvery, c.saveEvery);
        EXPECT_EQ(settings.MuxerSpeed, c.muxerSpeed);
        // Needs a new pace, since one taken before StoreEntry would still give the old period.
        EXPECT_EQ(PaceOf(settings).PeriodMs(), c.periodAfterMs);
    }
}

TEST(SavePace, ACopyIsTheOwnersAloneOnceMade)
{
    StationSettings settings;
    Seed(settings, {1, {0, 1}, 500, 1000});
    const SavePace pace = PaceOf(settings);
    // Read anew, these settings would give slot A alone; the pace made before must still name A
    // and B.
    settings.EnableMux = 0;
    settings.MuxerSpeed = 100;
    settings.Cameras[2].MuxerInputs = 1;
    EXPECT_EQ(pace.PeriodMs(), 1000);
    EXPECT_EQ(ActiveSlots(pace), "AB");

    // Before any copy: the pace of settings left at their defaults.
    const StationSettings defaults;
    EXPECT_EQ(ActiveSlots(SavePace{}), "A");
    EXPECT_EQ(SavePace{}.PeriodMs(), PaceOf(defaults).PeriodMs());
    EXPECT_EQ(SavePace{}.TickMs(), defaults.SaveEvery);
}
