#pragma once
// A simulated device listed once more, after every other device, as "Observed <its
// name>" while the object lives. From the moment the test starts counting it counts the
// frames the device's last source delivers and the frames that the decoders and
// converters (jpegdec, videoconvert) of the graph that source runs in pass on. It can hold
// the source's frames back, as a camera slower than the grabs does.

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/simulated_devices.h"
#include "support/catalog_entry.h"
#include "support/wait_until.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ObservedCamera {
public:
    ObservedCamera(DeviceCatalog& catalog, std::string simulatedName)
        : state_(std::make_shared<State>()),
          name_("Observed " + simulatedName),
          entry_(catalog, name_,
                 [state = state_, simulatedName, name = name_] { return Make(simulatedName, name, state); })
    {
    }
    ~ObservedCamera()
    {
        ResumeDelivery();
        for (auto& [pad, id] : probes_)
            gst_pad_remove_probe(pad.get(), id);
    }
    ObservedCamera(const ObservedCamera&) = delete;
    ObservedCamera& operator=(const ObservedCamera&) = delete;

    // Counts from now on, in the graph of the last source made; false without one.
    bool StartCounting()
    {
        GstElementPtr source;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->lastSource)
                source.reset(GST_ELEMENT(gst_object_ref(state_->lastSource.get())));
        }
        if (!source)
            return false;
        GstElementPtr graph(GST_ELEMENT(gst_object_get_parent(GST_OBJECT(source.get()))));
        if (!graph || !GST_IS_BIN(graph.get()))
            return false;
        Watch(source.get(), &delivered_);
        GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(graph.get()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(element);
            const char* name = factory ? GST_OBJECT_NAME(factory) : "";
            if (std::strcmp(name, "jpegdec") == 0 || std::strcmp(name, "videoconvert") == 0)
                Watch(element, &decoded_);
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(elements);
        return true;
    }
    // Holds the last source's frames at its output from the next one on; true once one
    // waits there. A frame passes the graph on the thread that delivers it, so every
    // frame before the held one has then reached the grabber.
    bool HoldDelivery()
    {
        GstElementPtr source;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->lastSource)
                source.reset(GST_ELEMENT(gst_object_ref(state_->lastSource.get())));
        }
        GstPadPtr pad(source ? gst_element_get_static_pad(source.get(), "src") : nullptr);
        if (!pad)
            return false;
        held_ = false;
        holdProbe_ = gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
                                       &MarkHeld, &held_, nullptr);
        heldPad_ = std::move(pad);
        return WaitUntil([&] { return held_.load(); });
    }
    void ResumeDelivery()
    {
        if (heldPad_)
            gst_pad_remove_probe(heldPad_.get(), holdProbe_);
        heldPad_.reset();
    }
    int Delivered() const { return delivered_.load(); }
    int Decoded() const { return decoded_.load(); }

    int DeviceIndex() const { return entry_.Position(); }

private:
    struct State {
        std::mutex mutex;
        GstElementPtr lastSource;
    };

    static GstPadProbeReturn MarkHeld(GstPad*, GstPadProbeInfo*, gpointer held)
    {
        static_cast<std::atomic<bool>*>(held)->store(true);
        return GST_PAD_PROBE_OK;
    }

    static GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer counter)
    {
        ++*static_cast<std::atomic<int>*>(counter);
        return GST_PAD_PROBE_OK;
    }

    void Watch(GstElement* element, std::atomic<int>* counter)
    {
        GstPadPtr pad(gst_element_get_static_pad(element, "src"));
        if (!pad)
            return;
        const gulong id = gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &Count, counter, nullptr);
        probes_.emplace_back(std::move(pad), id);
    }

    class Device final : public CaptureDevice {
    public:
        Device(std::unique_ptr<CaptureDevice> simulated, std::string name, std::shared_ptr<State> state)
            : simulated_(std::move(simulated)), name_(std::move(name)), state_(std::move(state))
        {
        }
        std::optional<std::string> FriendlyName() const override { return name_; }
        std::optional<std::vector<MediaType>> MediaTypes() const override { return simulated_->MediaTypes(); }
        GstElementPtr CreateSource(const char* name) const override
        {
            GstElementPtr source = simulated_->CreateSource(name);
            if (source) {
                std::lock_guard lock(state_->mutex);
                state_->lastSource.reset(GST_ELEMENT(gst_object_ref(source.get())));
            }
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
        std::string name_;
        std::shared_ptr<State> state_;
    };

    static std::unique_ptr<CaptureDevice> Make(const std::string& simulatedName, const std::string& name,
                                               const std::shared_ptr<State>& state)
    {
        for (std::unique_ptr<CaptureDevice>& device : EnumerateSimulatedDevices())
            if (device->FriendlyName() == simulatedName)
                return std::make_unique<Device>(std::move(device), name, state);
        return nullptr;
    }

    std::shared_ptr<State> state_;
    std::string name_;
    CatalogEntry entry_;
    std::atomic<int> delivered_{0};
    std::atomic<int> decoded_{0};
    std::vector<std::pair<GstPadPtr, gulong>> probes_;
    GstPadPtr heldPad_;
    gulong holdProbe_ = 0;
    std::atomic<bool> held_{false};
};
