// A station's start never waits for OK: what is wrong with its store or its device is
// shown in a box that waits for a person, while the station already runs its workers,
// as one started hidden at boot with nobody there must.

#include "ostrevo/shell/station.h"

#include "ostrevo/settings/settings_persistence.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/seeded_store.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A message box nobody answers: its own event loop runs, as a box's does, and it records
// whether the station's workers came to run while it waited.
class UnansweredBoxes final : public UserMessages {
public:
    explicit UnansweredBoxes(std::function<bool()> running) : running_(std::move(running)) {}
    void Show(const std::string& text, const std::string&, MessageIcon) override
    {
        shown_.push_back({text, WaitUntil(running_, 10000)});
    }
    struct Box {
        std::string text;
        bool stationRunning;
    };
    const std::vector<Box>& Shown() const { return shown_; }

private:
    std::function<bool()> running_;
    std::vector<Box> shown_;
};

struct StartProblem {
    const char* name;
    std::function<void(const std::string& storePath)> make;
    const char* shown;
};

class StationStartBoxes : public InProcessStationTest<RecordingDisplay>,
                          public ::testing::WithParamInterface<StartProblem> {};

void StoreDeviceBeyondTheLast(const std::string& path)
{
    ASSERT_TRUE(SeedStationStore(path, 1, [](StationSettings& settings, StationPersistentState& state) {
        settings.Device = 42;
        settings.VideoFormat = "640x480 24 bit";
        state.VideoOn = 1;
    }));
}

} // namespace

TEST_P(StationStartBoxes, ShowWhatIsWrongOnlyOnceTheStationRuns)
{
    GetParam().make(StorePath());
    UnansweredBoxes boxes([&] { return station->SettingsLoaded() && station->Registry().Count(WorkerGroup::Image) == 1; });
    MakeStation(boxes).Start("ostrevo -m");
    ASSERT_TRUE(WaitUntil([&] { return !boxes.Shown().empty(); }));
    EXPECT_NE(boxes.Shown()[0].text.find(GetParam().shown), std::string::npos) << boxes.Shown()[0].text;
    EXPECT_TRUE(boxes.Shown()[0].stationRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, StationStartBoxes,
    ::testing::Values(
        StartProblem{"AnotherProgramsFile",
                     [](const std::string& path) { std::ofstream(path) << std::string(4096, 'n') << "notes\n"; },
                     "is not a settings store"},
        StartProblem{"ADeviceThatCannotStart", StoreDeviceBeyondTheLast,
                     "Failed to Add the Device Filter to the GraphBuilder"}),
    [](const ::testing::TestParamInfo<StartProblem>& info) { return std::string(info.param.name); });
