#include "ostrevo/capture/network/network_camera.h"

#include "ostrevo/base/frame_limits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string_view>

namespace {

// How long the jitter buffer of an RTSP stream holds packets back to reorder them: a
// camera on the local network needs little, and the grabber wants the newest picture.
constexpr guint kRtspLatencyMs = 200;

// What the decoder hands on: raw pictures, or JPEG pictures left for the grabber to
// decode only when it takes one.
constexpr const char* kDecodedCaps = "video/x-raw; image/jpeg";

bool IsRtsp(const NetworkCameraUrl& url)
{
    std::string scheme = url.scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "rtsp" || scheme == "rtsps";
}

// The first video the decoder finds becomes the bin's output.
void OnDecodedPad(GstElement*, GstPad* pad, gpointer ghost)
{
    auto* output = static_cast<GstGhostPad*>(ghost);
    GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    const GstStructure* structure = caps && gst_caps_get_size(caps.get()) > 0 ? gst_caps_get_structure(caps.get(), 0)
                                                                             : nullptr;
    const bool picture = structure
        && (gst_structure_has_name(structure, "video/x-raw") || gst_structure_has_name(structure, "image/jpeg"));
    GstPadPtr target(gst_ghost_pad_get_target(output));
    if (picture && !target)
        gst_ghost_pad_set_target(output, pad);
}

// An RTSP source offers a pad per stream of the session; the first one the decoder takes
// is the camera's video (audio and metadata streams find the decoder's input taken).
void OnSessionPad(GstElement*, GstPad* pad, gpointer decoder)
{
    GstPadPtr input(gst_element_get_static_pad(static_cast<GstElement*>(decoder), "sink"));
    if (input && !gst_pad_is_linked(input.get()))
        gst_pad_link(pad, input.get());
}

// A camera's MJPEG stream is a multipart stream of one picture kind; told so, the
// demuxer hands its pictures on at once instead of waiting for kinds that never come.
void OnDecoderElement(GstBin*, GstElement* element, gpointer)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && std::string_view(GST_OBJECT_NAME(factory)) == "multipartdemux")
        g_object_set(element, "single-stream", TRUE, nullptr);
}

// What an HTTP stream sent since its last whole picture. The demuxer keeps a picture's
// bytes until its part ends, so a part that never ends (no boundary follows, or it
// announces a length far beyond what comes) would grow without bound: past
// kMaxPictureBytes the stream fails, and the camera is connected to again.
struct StreamBytes {
    std::atomic<size_t> sincePicture{0};
};
using SharedStreamBytes = std::shared_ptr<StreamBytes>;

void ReleaseStreamBytes(gpointer bytes)
{
    const std::unique_ptr<SharedStreamBytes> owned(static_cast<SharedStreamBytes*>(bytes));
}

gpointer ShareStreamBytes(const SharedStreamBytes& bytes)
{
    return std::make_unique<SharedStreamBytes>(bytes).release();
}

GstPadProbeReturn OnStreamBytes(GstPad* pad, GstPadProbeInfo* info, gpointer shared)
{
    StreamBytes& bytes = **static_cast<SharedStreamBytes*>(shared);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const size_t total = bytes.sincePicture += buffer ? gst_buffer_get_size(buffer) : 0;
    if (total <= kMaxPictureBytes)
        return GST_PAD_PROBE_OK;
    GstElement* source = GST_PAD_PARENT(pad);
    GError* error = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX,
                                "The camera sent more than %zu MB without a whole picture", kMaxPictureBytes >> 20);
    gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
    g_error_free(error);
    bytes.sincePicture = 0;
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn OnWholePicture(GstPad*, GstPadProbeInfo*, gpointer shared)
{
    (*static_cast<SharedStreamBytes*>(shared))->sincePicture = 0;
    return GST_PAD_PROBE_OK;
}

// Counts the source's bytes until the bin hands on a picture.
bool BoundStreamBytes(GstElement* source, GstPad* output)
{
    const GstPadPtr sent(gst_element_get_static_pad(source, "src"));
    if (!sent)
        return false;
    const SharedStreamBytes bytes = std::make_shared<StreamBytes>();
    gst_pad_add_probe(sent.get(), GST_PAD_PROBE_TYPE_BUFFER, &OnStreamBytes, ShareStreamBytes(bytes),
                      &ReleaseStreamBytes);
    gst_pad_add_probe(output, GST_PAD_PROBE_TYPE_BUFFER, &OnWholePicture, ShareStreamBytes(bytes),
                      &ReleaseStreamBytes);
    return true;
}

} // namespace

NetworkCamera::NetworkCamera(NetworkCameraEntry entry)
    : entry_(std::move(entry)), url_(NetworkCameraUrl::Parse(entry_.url).value_or(NetworkCameraUrl{}))
{
}

std::optional<std::string> NetworkCamera::FriendlyName() const
{
    return entry_.name + " (" + url_.WithoutPassword() + ")";
}

DeviceIdentity NetworkCamera::Identity() const
{
    return {{}, {}, url_.WithoutCredentials()};
}

std::optional<std::vector<MediaType>> NetworkCamera::MediaTypes() const
{
    const std::optional<MediaType> known = KnownStreamFormat(entry_.url);
    if (!known)
        return std::nullopt;
    return std::vector<MediaType>{*known};
}

StreamFormat NetworkCamera::ReadStreamFormat(std::stop_token stop) const
{
    StreamFormat format = ProbeStreamFormat(*this, entry_.url, std::move(stop));
    if (!format.type)
        format.problem = "Cannot read " + url_.WithoutPassword() + ": " + format.problem;
    return format;
}

GstElementPtr NetworkCamera::CreateSource(const char* name) const
{
    const bool rtsp = IsRtsp(url_);
    GstElementPtr bin = TakeNew(gst_bin_new(name));
    GstElementPtr source = MakeElement(rtsp ? "rtspsrc" : "souphttpsrc", "stream");
    GstElementPtr decoder = MakeElement("decodebin", "decoder");
    if (!bin || !source || !decoder)
        return nullptr;
    const std::string location = url_.WithoutCredentials();
    g_object_set(source.get(), "location", location.c_str(), nullptr);
    if (url_.hasUser) {
        const std::string user = url_.DecodedUser();
        const std::string password = url_.DecodedPassword();
        g_object_set(source.get(), "user-id", user.c_str(), "user-pw", password.c_str(), nullptr);
    }
    if (rtsp)
        g_object_set(source.get(), "latency", kRtspLatencyMs, nullptr);
    else
        g_object_set(source.get(), "is-live", TRUE, "do-timestamp", TRUE, nullptr);
    GstCapsPtr decodedCaps(gst_caps_from_string(kDecodedCaps));
    g_object_set(decoder.get(), "caps", decodedCaps.get(), nullptr);

    const GstPadPtr output = TakeNew(gst_ghost_pad_new_no_target("src", GST_PAD_SRC));
    if (!output || !gst_bin_add(GST_BIN(bin.get()), source.get()) || !gst_bin_add(GST_BIN(bin.get()), decoder.get())
        || !gst_element_add_pad(bin.get(), output.get()))
        return nullptr;
    // The pad lives as long as the bin, which outlives its elements' signals.
    g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(OnDecodedPad), output.get());
    g_signal_connect(decoder.get(), "element-added", G_CALLBACK(OnDecoderElement), nullptr);
    if (rtsp)
        g_signal_connect(source.get(), "pad-added", G_CALLBACK(OnSessionPad), decoder.get());
    else if (!gst_element_link(source.get(), decoder.get()) || !BoundStreamBytes(source.get(), output.get()))
        return nullptr;
    return bin;
}
