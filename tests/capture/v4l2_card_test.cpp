// A V4L2 capture card's answers as the station reads them: its inputs, whether another
// program holds it, the video standard set before it streams, and switching inputs on a
// card that refuses while it captures (EBUSY), is gone (ENODEV) or refuses an input
// (EINVAL), through the crossbar and through the running capture graph.

#include "capture_test_support.h"

#include "ostrevo/capture/graph/crossbar_routing.h"
#include "ostrevo/capture/v4l2/v4l2_inputs.h"
#include "ostrevo/capture/v4l2/v4l2_standard.h"
#include "support/scripted_capture_card.h"
#include "support/scripted_v4l2_device.h"

#include <cerrno>

namespace {

// A card with three inputs, numbered from 0 in this order. The script is shared with the devices
// made from it, so a test can change the card's answers and read what was set while a device or
// crossbar is using it.
std::shared_ptr<V4l2Script> CardScript()
{
    auto script = std::make_shared<V4l2Script>();
    script->SetInputs({{"Television", V4L2_INPUT_TYPE_TUNER}, {"Composite1"}, {"S-Video"}});
    return script;
}

} // namespace

// The error meets the very first query. In V4L2, EINVAL is also how a driver ends the list, so
// here it means a card with no inputs. Whatever the reason, an empty list gives no crossbar.
TEST(V4l2Card, ListsTheInputsUntilTheDriverRefuses)
{
    struct Case {
        int error; // of every ENUMINPUT
        size_t inputs;
        bool crossbar;
    };
    const Case cases[] = {{0, 3, true}, {ENODEV, 0, false}, {ENOTTY, 0, false}, {EINVAL, 0, false}};
    for (const Case& c : cases) {
        const auto script = CardScript();
        script->FailEnumerate(c.error);
        ScriptedV4l2Device device(script);
        const std::vector<V4l2Input> inputs = EnumerateV4l2Inputs(device);
        // Fatal, because the entries are read by index below.
        ASSERT_EQ(inputs.size(), c.inputs) << c.error;
        if (c.inputs == 3) {
            EXPECT_EQ(inputs[0].name, "Television");
            EXPECT_EQ(inputs[0].type, static_cast<uint32_t>(V4L2_INPUT_TYPE_TUNER));
            EXPECT_EQ(inputs[2].index, 2u);
            EXPECT_EQ(inputs[2].name, "S-Video");
        }
        // The crossbar takes ownership of its device, so it gets a second one on the same script
        // rather than the local one.
        EXPECT_EQ(V4l2CrossbarOf(std::make_unique<ScriptedV4l2Device>(script)) != nullptr, c.crossbar) << c.error;
    }
}

// EBUSY alone counts as held by another program. A driver that refuses the request for another
// reason, or a card that is gone, is not reported as busy.
TEST(V4l2Card, IsBusyOnlyWhileAnotherProgramHoldsItsBuffers)
{
    struct Case {
        int error; // of REQBUFS
        bool busy;
    };
    for (const Case& c : {Case{0, false}, Case{EBUSY, true}, Case{EINVAL, false}, Case{ENODEV, false}}) {
        const auto script = CardScript();
        script->FailRequestBuffers(c.error);
        ScriptedV4l2Device device(script);
        EXPECT_EQ(V4l2DeviceBusy(device), c.busy) << c.error;
    }
}

// A detected standard is set as it is, even against the line count: NTSC_M is kept at 576 lines.
// When the query fails or detects nothing, 576 lines give PAL and 480 give NTSC; other heights,
// such as 240 or 720, leave the card's standard alone.
TEST(V4l2Card, TheStandardIsTheDetectedOneElseFollowsTheLines)
{
    struct Case {
        int queryError;
        v4l2_std_id detected;
        int lines;
        // The standards written to the card, in order; empty means none may be written.
        std::vector<v4l2_std_id> set;
    };
    const Case cases[] = {
        {0, V4L2_STD_PAL_B, 480, {V4L2_STD_PAL_B}},
        {0, V4L2_STD_NTSC_M, 576, {V4L2_STD_NTSC_M}},
        {0, V4L2_STD_SECAM, 720, {V4L2_STD_SECAM}},
        {EINVAL, 0, 576, {V4L2_STD_PAL}},
        {EINVAL, 0, 480, {V4L2_STD_NTSC}},
        {EINVAL, 0, 240, {}},
        {EINVAL, 0, 720, {}},
        {ENOTTY, 0, 1080, {}},
        // No signal: nothing detected.
        {ENODATA, 0, 576, {V4L2_STD_PAL}},
        {0, 0, 480, {V4L2_STD_NTSC}},
    };
    for (const Case& c : cases) {
        const auto script = CardScript();
        script->FailQueryStandard(c.queryError);
        script->Detect(c.detected);
        ScriptedV4l2Device device(script);
        SetVideoStandard(device, c.lines);
        EXPECT_EQ(script->StandardsSet(), c.set) << c.queryError << " " << c.lines;
    }
}

// A refused input and one past the end both give 1, as if routed. When the card is busy, the input
// it shows decides: the asked one gives 1, another gives 0 and sets the flag. A card that is gone
// gives -1 without the flag, so callers can tell the two failures apart.
TEST(V4l2Card, RoutingSaysWhetherTheCardCanSwitch)
{
    struct Case {
        const char* what;
        int setError;  // of S_INPUT
        int showing;   // the input G_INPUT reads back
        int videoInput;
        int result;
        bool cannotSwitch;
    };
    const Case cases[] = {
        {"switches", 0, 0, 2, 1, false},
        {"refuses an input", EINVAL, 0, 1, 1, false},
        {"past the last input", 0, 0, 3, 1, false},
        {"keeps another input while capturing", EBUSY, 0, 1, 0, true},
        {"keeps the asked input while capturing", EBUSY, 1, 1, 1, false},
        {"is gone", ENODEV, 0, 1, -1, false},
    };
    for (const Case& c : cases) {
        const auto script = CardScript();
        script->FailSetInput(c.setError);
        script->ShowInput(c.showing);
        const std::unique_ptr<Crossbar> crossbar = V4l2CrossbarOf(std::make_unique<ScriptedV4l2Device>(script));
        ASSERT_TRUE(crossbar);
        const DecoderRouting routing = RouteToDecoder(*crossbar, c.videoInput);
        EXPECT_EQ(routing.result, c.result) << c.what;
        EXPECT_EQ(routing.cannotSwitchWhileCapturing, c.cannotSwitch) << c.what;
        // The written input is compared where the driver accepts it and it exists; the card has
        // inputs 0 to 2, so the case asking for 3 is left out. The list must hold the asked input
        // alone, with no detour through another.
        if (c.setError == 0 && c.videoInput < 3) {
            EXPECT_EQ(script->InputsSet(), std::vector<int>{c.videoInput}) << c.what;
        }
    }
}

namespace {

class RunningV4l2Card : public SimulatedCapture {
protected:
    // Built after the base class, whose catalog it needs, and destroyed before it.
    ScriptedCaptureCard card_{video_.Catalog()};
};

} // namespace

TEST_F(RunningV4l2Card, ACardThatCannotSwitchWhileCapturingSaysSoOnceAndStopsMultiplexing)
{
    ASSERT_EQ(video_.Initialize(card_.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_EQ(video_.ListVideoInputs(), 3);
    EXPECT_EQ(video_.RouteVideoInput(1), 1);
    // Input 0 was already set before the routing call, so the list starts with it.
    EXPECT_EQ(card_.Script().InputsSet(), (std::vector<int>{0, 1}));

    // From here the card stays on input 1. The ticks ask for 0, 2, 0, 0, 2, never for the input it
    // shows, so each must fail.
    card_.Script().FailSetInput(EBUSY);
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(video_.RouteVideoInput(tick % 3 == 1 ? 2 : 0), 0) << tick;
    // Asking for the input it shows is no failure.
    EXPECT_EQ(video_.RouteVideoInput(1), 1);
    ASSERT_TRUE(WaitUntil([&] { return !messages_.Shown().empty(); }));
    // Delivers whatever else is queued before the messages are counted; a second announcement
    // would otherwise go unnoticed.
    QCoreApplication::processEvents();
    const auto shown = messages_.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "This capture card cannot switch inputs while capturing; it stays on the input it shows now.");
    EXPECT_EQ(shown[0].caption, "Cannot Multiplex");

    // Started again, the same card is not announced again.
    ASSERT_EQ(video_.Initialize(card_.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    // The card is still scripted to refuse, so routing fails as before, and the message count must
    // not grow.
    EXPECT_EQ(video_.RouteVideoInput(2), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages_.Shown().size(), 1u);
    EXPECT_TRUE(video_.IsRunning());
}

TEST_F(RunningV4l2Card, ACardThatIsGoneAsksToTryLater)
{
    ASSERT_EQ(video_.Initialize(card_.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    card_.Script().FailSetInput(ENODEV);
    EXPECT_EQ(video_.RouteVideoInput(1), -1);
    // The failure is not remembered: once the card answers again, even by refusing the input,
    // routing is back to 1. Neither answer shows a message.
    card_.Script().FailSetInput(EINVAL);
    EXPECT_EQ(video_.RouteVideoInput(1), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages_.Shown().empty());
}
