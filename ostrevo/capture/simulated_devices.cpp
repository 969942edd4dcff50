/*
 * Offers three capture devices made of GStreamer test sources: a raw camera, a camera that encodes
 * to JPEG, and a card with four switchable video inputs. Each device lists its media types as caps
 * text, builds its source element and hands out a claim on its name. The claims share one set for
 * the whole process, so a device is held once at a time even when it was enumerated twice. The
 * card's crossbar works on the selector inside the bin that CreateSource built, so OpenCrossbar
 * needs that same bin.
 */
#include "ostrevo/capture/simulated_devices.h"

#include "ostrevo/capture/device/connector_types.h"
#include "ostrevo/capture/device/format_text.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Written into the caps of every media type here, raw and JPEG alike.
constexpr int kFramesPerSecond = 30;

// Which simulated devices are open in a pipeline of this process.
std::mutex g_claimMutex;
// Holds a name from the moment ClaimByName inserts it until its claim is destroyed; read and
// changed only under g_claimMutex.
std::set<std::string> g_claimed;

// Owning this object is the claim itself: its destruction frees the name for the next ClaimByName.
// The destructor takes g_claimMutex, which is not recursive, so a claim must not be destroyed by
// code that holds it.
class SimulatedClaim final : public DeviceClaim {
public:
    explicit SimulatedClaim(std::string name) : name_(std::move(name)) {}
    ~SimulatedClaim() override
    {
        std::lock_guard lock(g_claimMutex);
        g_claimed.erase(name_);
    }

private:
    std::string name_;
};

std::unique_ptr<DeviceClaim> ClaimByName(const std::string& name)
{
    std::lock_guard lock(g_claimMutex);
    // The insertion tests and takes the name in one step under the lock, so of two threads asking
    // at once only one gets a claim and the other gets null.
    if (!g_claimed.insert(name).second)
        return nullptr;
    return std::make_unique<SimulatedClaim>(name);
}

// For 320, 240, 24 and BGR the caps read video/x-raw, format=(string)BGR, width=(int)320,
// height=(int)240, framerate=(fraction)30/1. The depth is passed on as given and not derived from
// the format, so the two must be kept in step by the caller. The last field, where JpegType names
// a decoder, stays empty.
MediaType RawType(int width, int height, int bitCount, const char* format)
{
    std::string caps = "video/x-raw, format=(string)" + std::string(format) + ", width=(int)" + std::to_string(width)
        + ", height=(int)" + std::to_string(height) + ", framerate=(fraction)" + std::to_string(kFramesPerSecond) + "/1";
    return {width, height, bitCount, std::move(caps), {}};
}

// Switching the selector's active input asks the sources upstream to renegotiate. Each
// would then replace its buffer pool, and with it the pool's wakeup descriptors, for
// caps that never change here: switching a card's input changes no format. The request
// therefore ends at the selector, so that switching, ten times a second while
// multiplexing, opens no descriptor and allocates no pool.
GstPadProbeReturn DropReconfigure(GstPad*, GstPadProbeInfo* info, gpointer)
{
    // The probe is installed for upstream events alone, so its info does hold an event. Other
    // events pass on unchanged.
    return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP
                                                                                  : GST_PAD_PROBE_OK;
}

GstElementPtr LiveTestSource(const char* name, const char* pattern)
{
    GstElementPtr source = MakeElement("videotestsrc", name);
    if (source) {
        // A live source paces its frames by the clock, as a device does, instead of producing them
        // as fast as they are taken.
        g_object_set(source.get(), "is-live", TRUE, nullptr);
        // The pattern is an enumeration; this call converts its textual name, which g_object_set
        // would not do.
        gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", pattern);
    }
    return source;
}

// The depth is a fixed 24 whatever the size, and jpegdec is the GStreamer element that decodes the
// pictures.
MediaType JpegType(int width, int height)
{
    std::string caps = "image/jpeg, width=(int)" + std::to_string(width) + ", height=(int)" + std::to_string(height)
        + ", framerate=(fraction)" + std::to_string(kFramesPerSecond) + "/1";
    return {width, height, 24, std::move(caps), "jpegdec"};
}

// A simulated device has no node or bus; its name is its serial, so it is found again
// when devices listed before it come or go (a network camera added or removed).
DeviceIdentity SimulatedIdentity(const char* name)
{
    return {{}, {}, std::string("simulated:") + name};
}

class SimulatedCamera final : public CaptureDevice {
public:
    std::optional<std::string> FriendlyName() const override { return kSimulatedCameraName; }
    DeviceIdentity Identity() const override { return SimulatedIdentity(kSimulatedCameraName); }

    // 320 x 240 comes in five depths, 24, 32, 16, 12 and 8. The 12-bit type is I420, which is not
    // a grabbed format: GrabberFormatForDepth answers BGR for it.
    std::optional<std::vector<MediaType>> MediaTypes() const override
    {
        return std::vector<MediaType>{
            RawType(320, 240, 24, "BGR"),   RawType(640, 480, 24, "BGR"),  RawType(1280, 720, 24, "BGR"),
            RawType(320, 240, 32, "BGRx"),  RawType(320, 240, 16, "RGB15"), RawType(320, 240, 12, "I420"),
            RawType(320, 240, 8, "GRAY8"),
        };
    }

    // No size or format is set on the source; it takes them from the caps it is linked with.
    GstElementPtr CreateSource(const char* name) const override
    {
        return LiveTestSource(name, "ball");
    }

    std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return ClaimByName(kSimulatedCameraName); }

    std::unique_ptr<Crossbar> OpenCrossbar(GstElement*) const override { return nullptr; }
};

// Encodes every frame it delivers, as a USB webcam does for its large sizes.
class SimulatedMjpegCamera final : public CaptureDevice {
public:
    std::optional<std::string> FriendlyName() const override { return kSimulatedMjpegCameraName; }
    DeviceIdentity Identity() const override { return SimulatedIdentity(kSimulatedMjpegCameraName); }

    std::optional<std::vector<MediaType>> MediaTypes() const override
    {
        return std::vector<MediaType>{JpegType(1280, 720), JpegType(1920, 1080)};
    }

    GstElementPtr CreateSource(const char* name) const override
    {
        GstElementPtr bin = TakeNew(gst_bin_new(name));
        GstElementPtr source = LiveTestSource("camera", "ball");
        GstElementPtr encoder = MakeElement("jpegenc", "encoder");
        // Both elements go into the bin before they are linked, because GStreamer links only
        // elements that share a parent.
        if (!bin || !source || !encoder || !gst_bin_add(GST_BIN(bin.get()), source.get())
            || !gst_bin_add(GST_BIN(bin.get()), encoder.get()) || !gst_element_link(source.get(), encoder.get()))
            return nullptr;
        GstPadPtr encoderSource(gst_element_get_static_pad(encoder.get(), "src"));
        if (!encoderSource)
            return nullptr;
        // Pads inside a bin cannot be linked from outside it. The ghost pad shows the encoder's
        // output as the bin's own src, so the bin can stand where a single source element would.
        const GstPadPtr ghost = TakeNew(gst_ghost_pad_new("src", encoderSource.get()));
        if (!ghost || !gst_element_add_pad(bin.get(), ghost.get()))
            return nullptr;
        return bin;
    }

    std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return ClaimByName(kSimulatedMjpegCameraName); }

    std::unique_ptr<Crossbar> OpenCrossbar(GstElement*) const override { return nullptr; }
};

// Input pins by number (the audio pin in between does not feed the selector) and the
// selector pad each video pin feeds.
constexpr std::array<int, 5> kCardInputTypes{ConnectorType::kVideoTuner, ConnectorType::kAudioTuner,
                                             ConnectorType::kVideoComposite, ConnectorType::kVideoSVideo,
                                             ConnectorType::kVideoComposite};
// Runs parallel to kCardInputTypes, so the two must keep the same length and order. Pin 3, the
// S-Video input, feeds sink_2; pin 1 carries audio, and its -1 makes Route refuse it.
constexpr std::array<int, 5> kCardInputPad{0, -1, 1, 2, 3};
constexpr std::array<int, 2> kCardOutputTypes{ConnectorType::kVideoDecoder, ConnectorType::kAudioDecoder};
// CreateSource gives the selector this name and OpenCrossbar finds it by the same one.
constexpr const char* kSelectorName = "selector";

// Keeps its own reference to the selector, so the element stays valid for as long as the crossbar
// exists.
class SimulatedCardCrossbar final : public Crossbar {
public:
    explicit SimulatedCardCrossbar(GstElementPtr selector) : selector_(std::move(selector)) {}

    bool PinCounts(int& outputCount, int& inputCount) override
    {
        outputCount = static_cast<int>(kCardOutputTypes.size());
        inputCount = static_cast<int>(kCardInputTypes.size());
        return true;
    }

    std::optional<int> PinType(bool isInput, int pin) override
    {
        if (isInput && pin >= 0 && pin < static_cast<int>(kCardInputTypes.size()))
            return kCardInputTypes[static_cast<size_t>(pin)];
        if (!isInput && pin >= 0 && pin < static_cast<int>(kCardOutputTypes.size()))
            return kCardOutputTypes[static_cast<size_t>(pin)];
        return std::nullopt;
    }

    // Only output 0, the video decoder, can be routed. The audio output is refused even for the
    // audio pin, since nothing in the bin carries sound.
    RouteOutcome Route(int outputPin, int inputPin) override
    {
        if (outputPin != 0 || inputPin < 0 || inputPin >= static_cast<int>(kCardInputPad.size()))
            return RouteOutcome::kRefused;
        const int padIndex = kCardInputPad[static_cast<size_t>(inputPin)];
        if (padIndex < 0)
            return RouteOutcome::kRefused;
        const std::string padName = "sink_" + std::to_string(padIndex);
        // Despite its name, this call finds any pad the element already has, including those
        // requested while the inputs were linked. It creates none.
        GstPadPtr pad(gst_element_get_static_pad(selector_.get(), padName.c_str()));
        if (!pad)
            return RouteOutcome::kRefused;
        g_object_set(selector_.get(), "active-pad", pad.get(), nullptr);
        return RouteOutcome::kRouted;
    }

private:
    GstElementPtr selector_;
};

class SimulatedCaptureCard final : public CaptureDevice {
public:
    std::optional<std::string> FriendlyName() const override { return kSimulatedCardName; }
    DeviceIdentity Identity() const override { return SimulatedIdentity(kSimulatedCardName); }

    std::optional<std::vector<MediaType>> MediaTypes() const override
    {
        return std::vector<MediaType>{RawType(320, 240, 24, "BGR"), RawType(640, 480, 24, "BGR")};
    }

    GstElementPtr CreateSource(const char* name) const override
    {
        GstElementPtr bin = TakeNew(gst_bin_new(name));
        GstElementPtr selector = MakeElement("input-selector", kSelectorName);
        if (!bin || !selector || !gst_bin_add(GST_BIN(bin.get()), selector.get()))
            return nullptr;
        // Inputs that are not routed are dropped at once rather than paced.
        g_object_set(selector.get(), "sync-streams", FALSE, nullptr);

        struct Input {
            const char* pattern;
            guint foreground; // ARGB
            guint background;
        };
        // Entry i feeds sink_i, and each picture differs, so the preview shows which input is
        // routed: colour bars, plain red, a white ball on green, plain blue.
        static constexpr std::array<Input, 4> kInputs{{
            {"smpte", 0xffffffff, 0xff000000},
            {"solid-color", 0xffff0000, 0xff000000},
            {"ball", 0xffffffff, 0xff00ff00},
            {"solid-color", 0xff0000ff, 0xff000000},
        }};
        for (size_t i = 0; i < kInputs.size(); ++i) {
            const std::string sourceName = "input" + std::to_string(i);
            GstElementPtr source = LiveTestSource(sourceName.c_str(), kInputs[i].pattern);
            if (!source)
                return nullptr;
            g_object_set(source.get(), "foreground-color", kInputs[i].foreground, "background-color",
                         kInputs[i].background, nullptr);
            if (!gst_bin_add(GST_BIN(bin.get()), source.get()))
                return nullptr;
            const std::string padName = "sink_" + std::to_string(i);
            // The selector has no sink pads at first. Linking to a pad name it does not yet have
            // requests that pad, which is why the pad is fetched for the probe only afterwards.
            if (!gst_element_link_pads(source.get(), "src", selector.get(), padName.c_str()))
                return nullptr;
            GstPadPtr selectorSink(gst_element_get_static_pad(selector.get(), padName.c_str()));
            if (!selectorSink)
                return nullptr;
            gst_pad_add_probe(selectorSink.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, DropReconfigure, nullptr, nullptr);
        }

        GstPadPtr selectorSource(gst_element_get_static_pad(selector.get(), "src"));
        if (!selectorSource)
            return nullptr;
        const GstPadPtr ghost = TakeNew(gst_ghost_pad_new("src", selectorSource.get()));
        if (!ghost || !gst_element_add_pad(bin.get(), ghost.get()))
            return nullptr;
        return bin;
    }

    std::unique_ptr<DeviceClaim> Claim(GstElement*) const override { return ClaimByName(kSimulatedCardName); }

    std::unique_ptr<Crossbar> OpenCrossbar(GstElement* source) const override
    {
        // A source that is not a bin has no selector to look for, and the cast below needs a bin.
        if (!source || !GST_IS_BIN(source))
            return nullptr;
        // The lookup returns a reference of its own, which passes on to the crossbar.
        GstElementPtr selector(gst_bin_get_by_name(GST_BIN(source), kSelectorName));
        if (!selector)
            return nullptr;
        return std::make_unique<SimulatedCardCrossbar>(std::move(selector));
    }
};

} // namespace

// Only the exact value 1 turns the devices on; with the variable unset, or set to true or yes,
// they stay off.
bool SimulatedDevicesEnabled()
{
    const char* value = std::getenv("OSTREVO_SIMULATED_DEVICES");
    return value && std::strcmp(value, "1") == 0;
}

// Each call makes new objects without state of their own. What has to last between calls, who
// holds which device, is kept by name in g_claimed.
std::vector<std::unique_ptr<CaptureDevice>> EnumerateSimulatedDevices()
{
    std::vector<std::unique_ptr<CaptureDevice>> devices;
    devices.push_back(std::make_unique<SimulatedCamera>());
    devices.push_back(std::make_unique<SimulatedCaptureCard>());
    devices.push_back(std::make_unique<SimulatedMjpegCamera>());
    return devices;
}
