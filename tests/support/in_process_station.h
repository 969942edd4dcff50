#pragma once
// A station object in this process on the simulated devices, with its store and camera
// folders in a temporary folder of the test's own and messages recorded instead of shown.
// The test makes the station when it is ready (after seeding the store or adding
// devices); at the end it is asked to exit and waited for, as the program's own exit does.

#include "ostrevo/shell/station.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/seeded_store.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <typename Display>
class InProcessStationTest : public ::testing::Test {
protected:
    static constexpr int kStopLimitMs = 60000;

    ~InProcessStationTest() override { StopStation(); }

    std::string StorePath() const { return dir.File("registry.sqlite"); }

    // Camera 1 on the test's store, telling the test what it shows through `shown`.
    Station& MakeStation(UserMessages& shown)
    {
        finishedCount = 0;
        station = std::make_unique<Station>(1, StorePath(), display, shown, [this](int code) {
            ++finishedCount;
            exitCode = code;
        });
        return *station;
    }
    Station& MakeStation() { return MakeStation(messages); }

    // Asks the station to exit, unless it already finished, and runs the window thread
    // until it has; a fixture whose windows must outlive the workers calls it first.
    void ExitStation()
    {
        if (!station || finishedCount > 0)
            return;
        station->RequestExit();
        EXPECT_TRUE(WaitUntil([&] { return finishedCount > 0; }, kStopLimitMs));
    }

    void StopStation()
    {
        ExitStation();
        station.reset();
    }

    // Writes the settings another run would have saved.
    void SeedStore(const StoreChange& change) { ASSERT_TRUE(SeedStationStore(StorePath(), 1, change)); }

    TempDir dir;
    ScopedEnv simulatedEnv{"OSTREVO_SIMULATED_DEVICES", "1"};
    ScopedEnv camerasEnv{"OSTREVO_CAMERAS_DIR", dir.File("cameras")};
    Display display;
    RecordingMessages messages;
    std::unique_ptr<Station> station;
    int finishedCount = 0;
    int exitCode = -1;
};
