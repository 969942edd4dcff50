#pragma once
// A camera the test drives, listed in one device list after every other device while
// the object lives: a live moving ball offering "320x240 24 bit", optionally behind a
// crossbar that records the routes asked of it. It fails as a real camera does, by an
// error that its source posts on the pipeline's bus once it streams: at its next starts,
// or now while it runs (unplugged); a source made after that streams again (plugged back
// in).

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/device/connector_types.h"
#include "support/catalog_entry.h"
#include "support/device_read_error.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ControlledCamera {
public:
    static constexpr const char* kName = "Controlled Camera";
    static constexpr const char* kStartError = "The camera cannot deliver this format";
    static constexpr const char* kUnplugError = "The camera was unplugged";
    // Input pins by number; the one output is the decoder.
    static constexpr int kInputTypes[] = {ConnectorType::kVideoTuner, ConnectorType::kAudioTuner,
                                          ConnectorType::kVideoComposite};

    explicit ControlledCamera(DeviceCatalog& catalog, bool withCrossbar = false)
        : state_(std::make_shared<State>()),
          entry_(catalog, kName,
                 [state = state_, withCrossbar] { return std::make_unique<Device>(state, withCrossbar); })
    {
    }

    // The next starts fail, each once its source streams.
    void FailNextStarts(int count) { state_->failingStarts.store(count); }
    // The sources streaming now fail and deliver nothing more.
    void Unplug() { ++state_->unplugs; }
    // Every route asked of a crossbar of this camera, as (output pin, input pin).
    std::vector<std::pair<int, int>> Routes() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->routes;
    }
    // How many sources were made (one per graph build that got as far as the device).
    int SourcesMade() const { return state_->sourcesMade.load(); }

    // The camera's position in the device list, or -1.
    int DeviceIndex() const { return entry_.Position(); }

private:
    struct State {
        std::atomic<int> failingStarts{0};
        std::atomic<unsigned> unplugs{0};
        std::atomic<int> sourcesMade{0};
        std::mutex mutex;
        std::vector<std::pair<int, int>> routes;
    };

    // What one source does with its buffers.
    struct SourceWatch {
        std::shared_ptr<State> state;
        unsigned unplugsAtStart = 0;
        bool failAtStart = false;
        std::atomic<bool> reported{false};
    };

    static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo*, gpointer data)
    {
        auto* watch = static_cast<SourceWatch*>(data);
        const bool unplugged = watch->state->unplugs.load() != watch->unplugsAtStart;
        if (!watch->failAtStart && !unplugged)
            return GST_PAD_PROBE_OK;
        if (!watch->reported.exchange(true))
            PostDeviceReadError(pad, watch->failAtStart ? kStartError : kUnplugError, "controlled camera");
        return GST_PAD_PROBE_DROP;
    }

    class RecordingCrossbar final : public Crossbar {
    public:
        explicit RecordingCrossbar(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool PinCounts(int& outputCount, int& inputCount) override
        {
            outputCount = 1;
            inputCount = static_cast<int>(std::size(kInputTypes));
            return true;
        }
        std::optional<int> PinType(bool isInput, int pin) override
        {
            if (isInput && pin >= 0 && pin < static_cast<int>(std::size(kInputTypes)))
                return kInputTypes[pin];
            if (!isInput && pin == 0)
                return ConnectorType::kVideoDecoder;
            return std::nullopt;
        }
        RouteOutcome Route(int outputPin, int inputPin) override
        {
            std::lock_guard lock(state_->mutex);
            state_->routes.emplace_back(outputPin, inputPin);
            return RouteOutcome::kRouted;
        }

    private:
        std::shared_ptr<State> state_;
    };

    class Device final : public CaptureDevice {
    public:
        Device(std::shared_ptr<State> state, bool withCrossbar) : state_(std::move(state)), withCrossbar_(withCrossbar) {}

        std::optional<std::string> FriendlyName() const override { return kName; }
        std::optional<std::vector<MediaType>> MediaTypes() const override
        {
            return std::vector<MediaType>{
                {320, 240, 24, "video/x-raw, format=(string)BGR, width=(int)320, height=(int)240, framerate=(fraction)30/1",
                 {}}};
        }
        GstElementPtr CreateSource(const char* name) const override
        {
            GstElementPtr source = MakeElement("videotestsrc", name);
            if (!source)
                return nullptr;
            g_object_set(source.get(), "is-live", TRUE, nullptr);
            gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", "ball");
            auto watch = std::make_unique<SourceWatch>();
            watch->state = state_;
            watch->unplugsAtStart = state_->unplugs.load();
            int failing = state_->failingStarts.load();
            while (failing > 0 && !state_->failingStarts.compare_exchange_weak(failing, failing - 1)) {
            }
            watch->failAtStart = failing > 0;
            ++state_->sourcesMade;
            GstPadPtr pad(gst_element_get_static_pad(source.get(), "src"));
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &ControlledCamera::OnBuffer, watch.release(),
                              [](gpointer data) { std::unique_ptr<SourceWatch> owned(static_cast<SourceWatch*>(data)); });
            return source;
        }
        std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return std::make_unique<DeviceClaim>(); }
        std::unique_ptr<Crossbar> OpenCrossbar(GstElement*) const override
        {
            return withCrossbar_ ? std::make_unique<RecordingCrossbar>(state_) : nullptr;
        }

    private:
        std::shared_ptr<State> state_;
        bool withCrossbar_;
    };

    std::shared_ptr<State> state_;
    CatalogEntry entry_;
};
