#pragma once
// The simulated camera and capture card listed once more in one device list, after every
// other device, while the object lives, as "Watched Simulated Camera" and "Watched
// Simulated Capture Card": the same sources, formats, crossbar and claim as the devices
// they copy, with a watch on every source they make. The test holds their deliveries (the
// sources stream but no frame passes, as a camera that is still starting up), fails the
// sources that stream now (each posts one read error and delivers nothing more, as an
// unplugged device does; a source made later streams again), and counts their sources
// that are not yet freed.

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/catalog_entry.h"
#include "support/device_read_error.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class WatchedSimulatedDevices {
public:
    static constexpr const char* kCameraName = "Watched Simulated Camera";
    static constexpr const char* kCardName = "Watched Simulated Capture Card";
    static constexpr const char* kFailureText = "The device stopped delivering";

    explicit WatchedSimulatedDevices(DeviceCatalog& catalog)
        : state_(std::make_shared<State>()),
          camera_(catalog, kCameraName, [state = state_] { return Watched(kSimulatedCameraName, kCameraName, state); }),
          card_(catalog, kCardName, [state = state_] { return Watched(kSimulatedCardName, kCardName, state); })
    {
    }

    // While held, the sources stream but deliver no frames.
    void HoldDeliveries(bool held) { state_->held.store(held); }
    // The sources streaming now fail.
    void FailStreaming() { ++state_->failures; }
    // Sources made and not yet freed, in pipelines or not.
    int LiveSources() const { return state_->liveSources.load(); }

    // The devices' positions in the device list, or -1.
    int CameraIndex() const { return camera_.Position(); }
    int CardIndex() const { return card_.Position(); }

private:
    struct State {
        std::atomic<bool> held{false};
        std::atomic<unsigned> failures{0};
        std::atomic<int> liveSources{0};
    };

    // What one source does with its buffers.
    struct SourceWatch {
        std::shared_ptr<State> state;
        unsigned failuresAtStart = 0;
        std::atomic<bool> reported{false};
    };

    static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo*, gpointer data)
    {
        auto* watch = static_cast<SourceWatch*>(data);
        if (watch->state->failures.load() == watch->failuresAtStart)
            return watch->state->held.load() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        if (!watch->reported.exchange(true))
            PostDeviceReadError(pad, kFailureText, "watched simulated device");
        return GST_PAD_PROBE_DROP;
    }

    static void OnSourceFreed(gpointer data, GObject*)
    {
        const std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(data));
        --(*state)->liveSources;
    }

    class Device final : public CaptureDevice {
    public:
        Device(std::unique_ptr<CaptureDevice> simulated, const char* name, std::shared_ptr<State> state)
            : simulated_(std::move(simulated)), name_(name), state_(std::move(state))
        {
        }

        std::optional<std::string> FriendlyName() const override { return name_; }
        std::optional<std::vector<MediaType>> MediaTypes() const override { return simulated_->MediaTypes(); }
        GstElementPtr CreateSource(const char* name) const override
        {
            GstElementPtr source = simulated_->CreateSource(name);
            if (!source)
                return nullptr;
            ++state_->liveSources;
            g_object_weak_ref(G_OBJECT(source.get()), &WatchedSimulatedDevices::OnSourceFreed,
                              std::make_unique<std::shared_ptr<State>>(state_).release());
            auto watch = std::make_unique<SourceWatch>();
            watch->state = state_;
            watch->failuresAtStart = state_->failures.load();
            GstPadPtr pad(gst_element_get_static_pad(source.get(), "src"));
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &WatchedSimulatedDevices::OnBuffer,
                              watch.release(),
                              [](gpointer data) { std::unique_ptr<SourceWatch> owned(static_cast<SourceWatch*>(data)); });
            return source;
        }
        std::unique_ptr<DeviceClaim> Claim(GstElement* openSource) const override
        {
            return simulated_->Claim(openSource);
        }
        std::unique_ptr<Crossbar> OpenCrossbar(GstElement* source) const override
        {
            return simulated_->OpenCrossbar(source);
        }

    private:
        std::unique_ptr<CaptureDevice> simulated_;
        const char* name_;
        std::shared_ptr<State> state_;
    };

    static std::unique_ptr<CaptureDevice> Watched(const char* simulatedName, const char* name,
                                                  const std::shared_ptr<State>& state)
    {
        for (std::unique_ptr<CaptureDevice>& device : EnumerateSimulatedDevices()) {
            if (device->FriendlyName() == std::string(simulatedName))
                return std::make_unique<Device>(std::move(device), name, state);
        }
        return nullptr;
    }

    std::shared_ptr<State> state_;
    CatalogEntry camera_;
    CatalogEntry card_;
};
