/*
 * Finds out which media type a camera's stream delivers by running a short-lived pipeline of the
 * device's source and an appsink until one sample arrives. ProbeStreamFormat asks the map of known
 * types first and calls OpenAndLook only when the address is missing there; TypeOfSample then
 * turns the sample's caps into a MediaType. Only successes enter the map, which g_knownMutex
 * guards, and that lock is not held while a stream is open.
 */
#include "ostrevo/capture/network/network_stream_probe.h"

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/samples/jpeg_size.h"

#include <gst/video/video.h>

#include <map>
#include <mutex>

namespace {

constexpr std::chrono::milliseconds kPollStep{50};

std::mutex g_knownMutex;
std::map<std::string, MediaType> g_known;

// Stops the probe's pipeline on every path.
struct PipelineStop {
    void operator()(GstElement* pipeline) const
    {
        // GStreamer requires an element to be in the NULL state before its last reference goes;
        // the change also ends the streaming threads.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

std::optional<MediaType> TypeOfSample(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    if (!caps || gst_caps_get_size(caps) == 0)
        return std::nullopt;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (gst_structure_has_name(structure, "image/jpeg")) {
        int width = 0;
        int height = 0;
        // Caps without both numbers leave the size to the JPEG's own frame header; a width found
        // alone is overwritten.
        if (!gst_structure_get_int(structure, "width", &width) || !gst_structure_get_int(structure, "height", &height)) {
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
                return std::nullopt;
            const std::optional<JpegSize> size = ReadJpegSize(map.data, map.size);
            gst_buffer_unmap(buffer, &map);
            if (!size)
                return std::nullopt;
            width = size->width;
            height = size->height;
        }
        return MediaType{width, height, 24, "image/jpeg", "jpegdec"};
    }
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps))
        return std::nullopt;
    return MediaType{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), 24, "video/x-raw", {}};
}

StreamFormat OpenAndLook(const CaptureDevice& device, const std::stop_token& stop)
{
    if (!EnsureGstInitialized())
        return {std::nullopt, "the media library cannot be used"};
    const std::unique_ptr<GstElement, PipelineStop> pipeline(
        static_cast<GstElement*>(gst_object_ref_sink(gst_pipeline_new("stream probe"))));
    GstElementPtr source = device.CreateSource("probe source");
    GstElementPtr sink = MakeElement("appsink", "probe sink");
    if (!source || !sink)
        return {std::nullopt, "the media plug-ins for the stream are missing"};
    // One sample is enough, so a newer one replaces it. Without sync it is handed over at once
    // instead of at its clock time, and without async the state change does not wait for a first
    // buffer at the sink.
    g_object_set(sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE, nullptr);
    if (!gst_bin_add(GST_BIN(pipeline.get()), source.get()) || !gst_bin_add(GST_BIN(pipeline.get()), sink.get())
        || !gst_element_link(source.get(), sink.get()))
        return {std::nullopt, "the stream's pipeline cannot be built"};
    const GstBusPtr bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline.get())));
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return {std::nullopt, "the stream cannot be opened"};

    const auto deadline = std::chrono::steady_clock::now() + kStreamProbeLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stop.stop_requested())
            return {std::nullopt, "the reading was stopped"};
        // Each pull waits at most 50 ms, passed as 50,000,000 ns, so the stop request, the bus and
        // the deadline are looked at again between pulls.
        const GstSamplePtr sample(gst_app_sink_try_pull_sample(
            GST_APP_SINK(sink.get()), static_cast<GstClockTime>(std::chrono::nanoseconds(kPollStep).count())));
        if (sample) {
            if (std::optional<MediaType> type = TypeOfSample(sample.get()))
                return {std::move(type), {}};
            return {std::nullopt, "the stream's pictures cannot be read"};
        }
        // Reached only when no sample came, so a picture already delivered wins over an error that
        // followed it. The pop discards messages of other kinds.
        GstMessage* raw = gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!raw)
            continue;
        const std::unique_ptr<GstMessage, void (*)(GstMessage*)> message(raw, [](GstMessage* m) { gst_message_unref(m); });
        if (GST_MESSAGE_TYPE(raw) == GST_MESSAGE_EOS)
            return {std::nullopt, "the stream ended before its first picture"};
        GError* parsed = nullptr;
        gst_message_parse_error(raw, &parsed, nullptr);
        const GErrorPtr error(parsed);
        // The text is copied into the result before error frees it.
        return {std::nullopt, error && error->message ? error->message : "the stream reported an error"};
    }
    return {std::nullopt, "no picture arrived within " + std::to_string(kStreamProbeLimit.count() / 1000) + " s"};
}

} // namespace

StreamFormat ProbeStreamFormat(const CaptureDevice& device, const std::string& address, std::stop_token stop)
{
    if (std::optional<MediaType> known = KnownStreamFormat(address))
        return {std::move(known), {}};
    StreamFormat format = OpenAndLook(device, stop);
    if (format.type) {
        // Two first calls for one address at the same time can each open the stream; the later
        // result replaces the earlier.
        std::lock_guard lock(g_knownMutex);
        g_known[address] = *format.type;
    }
    return format;
}

std::optional<MediaType> KnownStreamFormat(const std::string& address)
{
    std::lock_guard lock(g_knownMutex);
    // find, unlike operator[], adds no entry for an address that was never read.
    if (const auto it = g_known.find(address); it != g_known.end())
        return it->second;
    return std::nullopt;
}

MediaType AnyStreamType(int width, int height)
{
    return MediaType{width, height, 24, "video/x-raw; image/jpeg", "decodebin"};
}
