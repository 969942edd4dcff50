/*
 * Registers a factory in the device catalog, and each device that factory makes holds the same
 * script as the card. A change made through Script() therefore also reaches devices and crossbars
 * already in use. The picture comes from a GStreamer test source that never consults the script,
 * so selecting another input is recorded but does not alter the frames.
 */
#pragma once
// A capture card whose V4L2 answers the test scripts, listed after every other device
// while the object lives: a live moving ball offering "320x240 24 bit", behind the
// crossbar of a scripted V4L2 device (see scripted_v4l2_device.h).

#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/v4l2/v4l2_inputs.h"
#include "support/catalog_entry.h"
#include "support/scripted_v4l2_device.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedCaptureCard {
public:
    static constexpr const char* kName = "Scripted Capture Card";

    explicit ScriptedCaptureCard(DeviceCatalog& catalog)
        : script_(std::make_shared<V4l2Script>()),
          entry_(catalog, kName, [script = script_] { return std::make_unique<Device>(script); })
    {
        // Indexes 0 to 2 answer with these names; asking for index 3 gives EINVAL, which ends the
        // list.
        script_->SetInputs({{"Composite0"}, {"Composite1"}, {"S-Video"}});
    }

    V4l2Script& Script() { return *script_; }

    int DeviceIndex() const { return entry_.Position(); }

private:
    class Device final : public CaptureDevice {
    public:
        explicit Device(std::shared_ptr<V4l2Script> script) : script_(std::move(script)) {}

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
            // A live source paces its frames by the clock, as a real card does, instead of
            // producing them as fast as they are taken.
            if (source)
                g_object_set(source.get(), "is-live", TRUE, nullptr);
            return source;
        }
        std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return std::make_unique<DeviceClaim>(); }
        std::unique_ptr<Crossbar> OpenCrossbar(GstElement*) const override
        {
            return V4l2CrossbarOf(std::make_unique<ScriptedV4l2Device>(script_));
        }

    private:
        std::shared_ptr<V4l2Script> script_;
    };

    // Declared before entry_ because members are initialised in this order and the factory given
    // to entry_ copies this pointer.
    std::shared_ptr<V4l2Script> script_;
    CatalogEntry entry_;
};
