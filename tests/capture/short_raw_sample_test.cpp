// A device whose raw samples hold fewer bytes than their caps describe, as a faulty
// driver or a damaged stream hands them out: the grab never hands such a sample out (nor
// reads past its end), nothing before the first whole sample and the last whole one
// after it, and the graph runs on.

#include "capture_test_support.h"

#include "support/catalog_entry.h"

#include <gst/video/video.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kWholeBytes = size_t{kWidth} * kHeight * 3;
constexpr uint32_t kWholeColour = 0x0000FF; // blue, as RGB
constexpr uint8_t kShortColour[] = {0x00, 0x00, 0xFF}; // red, as BGR

// How a short sample is cut.
struct Shortness {
    const char* name;
    size_t bytes;
    bool videoMeta; // the sample describes itself as a whole picture
};

void PrintTo(const Shortness& shortness, std::ostream* out)
{
    *out << shortness.name;
}

// A camera listed after every other device while the object lives: a live blue BGR
// 640x480 picture, and, in place of its samples, red ones cut short: every sample until
// the test lets whole ones through, every other one after that.
class ShortSampleCamera {
public:
    static constexpr const char* kName = "Short Sample Camera";

    ShortSampleCamera(DeviceCatalog& catalog, const Shortness& shortness)
        : state_(std::make_shared<State>(shortness)),
          entry_(catalog, kName, [state = state_] { return std::make_unique<Device>(state); })
    {
    }

    void LetWholeSamplesThrough() { state_->wholeToo.store(true); }
    int ShortSent() const { return state_->shortSent.load(); }

    // The camera's position in the device list, or -1.
    int DeviceIndex() const { return entry_.Position(); }

private:
    struct State {
        explicit State(const Shortness& cut) : shortness(cut) {}
        const Shortness shortness;
        std::atomic<bool> wholeToo{false};
        std::atomic<int> samples{0};
        std::atomic<int> shortSent{0};
    };

    static GstBuffer* ShortSample(const Shortness& shortness, GstBuffer* whole)
    {
        GstBuffer* cut = gst_buffer_new_allocate(nullptr, shortness.bytes, nullptr);
        GstMapInfo map;
        if (gst_buffer_map(cut, &map, GST_MAP_WRITE)) {
            for (size_t i = 0; i < map.size; ++i)
                map.data[i] = kShortColour[i % 3];
            gst_buffer_unmap(cut, &map);
        }
        gst_buffer_copy_into(cut, whole, GST_BUFFER_COPY_TIMESTAMPS, 0, -1);
        if (shortness.videoMeta)
            gst_buffer_add_video_meta(cut, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_BGR, kWidth, kHeight);
        return cut;
    }

    static GstPadProbeReturn OnBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        State& state = **static_cast<std::shared_ptr<State>*>(data);
        const int n = state.samples++;
        if (state.wholeToo.load() && n % 2 == 0)
            return GST_PAD_PROBE_OK;
        GstBuffer* whole = GST_PAD_PROBE_INFO_BUFFER(info);
        GST_PAD_PROBE_INFO_DATA(info) = ShortSample(state.shortness, whole);
        gst_buffer_unref(whole);
        ++state.shortSent;
        return GST_PAD_PROBE_OK;
    }

    class Device final : public CaptureDevice {
    public:
        explicit Device(std::shared_ptr<State> state) : state_(std::move(state)) {}

        std::optional<std::string> FriendlyName() const override { return kName; }
        std::optional<std::vector<MediaType>> MediaTypes() const override
        {
            return std::vector<MediaType>{
                {kWidth, kHeight, 24,
                 "video/x-raw, format=(string)BGR, width=(int)640, height=(int)480, framerate=(fraction)30/1", {}}};
        }
        GstElementPtr CreateSource(const char* name) const override
        {
            GstElementPtr source = MakeElement("videotestsrc", name);
            if (!source)
                return nullptr;
            g_object_set(source.get(), "is-live", TRUE, "foreground-color", 0xFF0000FFu, nullptr);
            gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", "solid-color");
            GstPadPtr pad(gst_element_get_static_pad(source.get(), "src"));
            // The probe shares the camera's state for as long as the pad lives.
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &ShortSampleCamera::OnBuffer,
                              std::make_unique<std::shared_ptr<State>>(state_).release(), [](gpointer data) {
                                  std::unique_ptr<std::shared_ptr<State>> owned(
                                      static_cast<std::shared_ptr<State>*>(data));
                              });
            return source;
        }
        std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return std::make_unique<DeviceClaim>(); }
        std::unique_ptr<Crossbar> OpenCrossbar(GstElement*) const override { return nullptr; }

    private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_;
    CatalogEntry entry_;
};

class ShortRawSamples : public SimulatedCapture, public ::testing::WithParamInterface<Shortness> {
protected:
    // Whether a frame is a whole sample's: the camera's size and depth, blue to its last pixel.
    static bool WholeSamplesFrame(const FrameBuffer& frame)
    {
        const BitmapInfoHeader& header = frame.header();
        if (!frame.HasPixels() || header.biWidth != kWidth || header.biHeight != kHeight || header.biBitCount != 24)
            return false;
        for (const auto& [x, y] : {std::pair{0, 0}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}})
            if (ReadPixel(frame.descriptor, x, y, frame.pixels.data()) != kWholeColour)
                return false;
        return true;
    }
};

} // namespace

TEST_P(ShortRawSamples, AreNeverHandedOutButTheLastWholeSampleIs)
{
    ShortSampleCamera camera(video_.Catalog(), GetParam());
    ASSERT_GE(camera.DeviceIndex(), 0);
    ASSERT_EQ(video_.Initialize(camera.DeviceIndex(), nullptr, "640x480 24 bit"), 0);

    // Before the first whole sample there is nothing to hand out.
    int handedOut = 0;
    ASSERT_TRUE(WaitUntil([&] {
        handedOut += video_.GrabFrame() ? 1 : 0;
        return camera.ShortSent() >= 10;
    }));
    EXPECT_EQ(handedOut, 0);
    EXPECT_TRUE(video_.IsRunning());

    camera.LetWholeSamplesThrough();
    const int shortBefore = camera.ShortSent();
    int frames = 0;
    int wrong = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (const std::optional<FrameBuffer> frame = video_.GrabFrame()) {
            ++frames;
            wrong += WholeSamplesFrame(*frame) ? 0 : 1;
        }
        return frames >= 30 && camera.ShortSent() >= shortBefore + 10;
    }));
    EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
    EXPECT_TRUE(video_.IsRunning());
    EXPECT_TRUE(messages_.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShortRawSamples,
                         ::testing::Values(Shortness{"OneByteShort", kWholeBytes - 1, false},
                                           Shortness{"OneRow", kWidth * 3, false},
                                           Shortness{"OneRowDescribedAsAWholePicture", kWidth * 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });
