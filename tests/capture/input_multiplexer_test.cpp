// The input multiplexer: the capture card's video inputs as listed, routing each of them
// to the decoder (the picture follows), and the results without crossbar or graph.

#include "capture_test_support.h"

#include "ostrevo/capture/graph/crossbar_routing.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/controlled_camera.h"
#include "support/memory_choice_list.h"

#include <thread>

namespace {

class InputMultiplexer : public SimulatedCapture {};

// The selector pad the card's source shows now.
std::string ActivePad(GstElement* source)
{
    GstElementPtr selector(gst_bin_get_by_name(GST_BIN(source), "selector"));
    GstPad* pad = nullptr;
    g_object_get(selector.get(), "active-pad", &pad, nullptr);
    const GstPadPtr owned(pad);
    return owned ? GST_PAD_NAME(owned.get()) : "";
}

} // namespace

TEST_F(InputMultiplexer, ListsTheCardsVideoInputsByPinNumber)
{
    MemoryChoiceList list;
    list.AddText("left over");
    EXPECT_EQ(video_.ListVideoInputs(&list), -1);
    EXPECT_TRUE(list.Items().empty());
    EXPECT_FALSE(list.Enabled());

    ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_EQ(video_.ListVideoInputs(&list), 4);
    EXPECT_EQ(list.Items(),
              (std::vector<std::string>{"0: Video Tuner", "2: Video Composite", "3: S-Video", "4: Video Composite"}));
    EXPECT_EQ(list.Selected(), 0);
    EXPECT_TRUE(list.Enabled());
    EXPECT_EQ(video_.ListVideoInputs(), 4);

    // A camera has no crossbar.
    ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_EQ(video_.ListVideoInputs(&list), -1);
    EXPECT_TRUE(list.Items().empty());
    EXPECT_FALSE(list.Enabled());
}

TEST_F(InputMultiplexer, RoutesEachVideoInputPastTheAudioPin)
{
    ASSERT_TRUE(EnsureGstInitialized());
    const auto devices = EnumerateSimulatedDevices();
    const CaptureDevice& card = *devices.at(1);
    const GstElementPtr source = card.CreateSource("Video Capture");
    ASSERT_TRUE(source);

    struct Case {
        int videoInput;
        const char* pad; // the selector pad that shows afterwards
    };
    // Inputs 0..3 are pins 0, 2, 3 and 4; input 4 asks for pin 5, which the card refuses.
    const Case cases[] = {{3, "sink_3"}, {0, "sink_0"}, {1, "sink_1"}, {2, "sink_2"},
                          {3, "sink_3"}, {4, "sink_3"}, {-1, "sink_3"}};
    for (const Case& c : cases) {
        const std::unique_ptr<Crossbar> crossbar = card.OpenCrossbar(source.get());
        ASSERT_TRUE(crossbar);
        EXPECT_EQ(RouteToDecoder(*crossbar, c.videoInput).result, 1) << c.videoInput;
        EXPECT_EQ(ActivePad(source.get()), c.pad) << c.videoInput;
    }
    const std::unique_ptr<Crossbar> crossbar = card.OpenCrossbar(source.get());
    EXPECT_EQ(crossbar->Route(1, 0), RouteOutcome::kRefused); // the audio decoder output takes no video
    EXPECT_EQ(crossbar->Route(0, 1), RouteOutcome::kRefused); // the audio input
    EXPECT_FALSE(devices.at(0)->OpenCrossbar(source.get()));
}

TEST_F(InputMultiplexer, ThePictureFollowsTheRoutedInput)
{
    ASSERT_EQ(video_.Initialize(CardIndex(), nullptr, "320x240 24 bit"), 0);
    // The top left pixel of each input: colour bars (white), red, the ball's green
    // background, blue.
    const uint32_t colours[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    // Input 0 is routed at the start.
    EXPECT_TRUE(WaitForColour(1, 239, colours[0]));
    for (int input : {1, 2, 3, 0, 2}) {
        EXPECT_EQ(video_.RouteVideoInput(input), 1);
        EXPECT_TRUE(WaitForColour(1, 239, colours[input])) << input;
    }
    EXPECT_EQ(video_.RouteVideoInput(4), 1);
    EXPECT_EQ(video_.RouteVideoInput(1), 1);
    EXPECT_TRUE(WaitForColour(1, 239, colours[1]));
}

TEST_F(InputMultiplexer, WithoutCrossbarOrGraphNothingIsRouted)
{
    EXPECT_EQ(video_.RouteVideoInput(0), -1);
    ASSERT_EQ(video_.Initialize(CameraIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_EQ(video_.RouteVideoInput(0), 0);
    EXPECT_EQ(video_.RouteVideoInput(3), 0);
    video_.TearDown();
    EXPECT_EQ(video_.RouteVideoInput(0), -1);
}

TEST_F(InputMultiplexer, EveryGraphBuildRoutesInputZero)
{
    ControlledCamera card(video_.Catalog(), true);
    const int pinOfInput[] = {0, 2}; // the audio pin 1 is not a video input
    ASSERT_EQ(video_.Initialize(card.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_EQ(video_.RouteVideoInput(1), 1);
    EXPECT_EQ(card.Routes(), (std::vector<std::pair<int, int>>{{0, pinOfInput[0]}, {0, pinOfInput[1]}}));

    ASSERT_EQ(video_.Initialize(card.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    EXPECT_EQ(card.Routes().size(), 3u);
    EXPECT_EQ(card.Routes().back(), std::make_pair(0, pinOfInput[0]));
}

// A graph whose device failed is no longer running, even before the window thread has
// torn it down: routing then means "try later", never "this device cannot multiplex".
class RoutingOnAFailedGraph : public SimulatedCapture, public ::testing::WithParamInterface<bool> {};

TEST_P(RoutingOnAFailedGraph, AsksToTryLater)
{
    ControlledCamera device(video_.Catalog(), GetParam());
    ASSERT_EQ(video_.Initialize(device.DeviceIndex(), nullptr, "320x240 24 bit"), 0);
    ASSERT_TRUE(WaitForFrame());
    device.Unplug();
    // Without this thread's event loop the failed graph stays in place.
    for (int waited = 0; video_.IsRunning() && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(video_.IsRunning());
    EXPECT_EQ(video_.RouteVideoInput(0), -1);
    EXPECT_EQ(video_.RouteVideoInput(1), -1);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCrossbar, RoutingOnAFailedGraph, ::testing::Bool());
