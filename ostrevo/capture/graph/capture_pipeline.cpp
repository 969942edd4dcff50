#include "ostrevo/capture/graph/capture_pipeline.h"

#include "ostrevo/base/frame_limits.h"
#include "ostrevo/capture/device/capture_result.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/graph/preview_sink.h"
#include "ostrevo/capture/graph/scaled_preview.h"
#include "ostrevo/capture/network/network_stream_probe.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/capture/samples/jpeg_size.h"
#include "ostrevo/capture/samples/sample_frame.h"
#include "ostrevo/capture/v4l2/v4l2_standard.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The preview is for a person watching the set-up; this many milliseconds between
// pictures keep it smooth enough without converting every frame.
constexpr std::chrono::milliseconds kPreviewPeriod{66};

// What a network stream's pictures may be: decoded pictures within the frame limits, so
// that a decoder never makes larger ones, and JPEG pictures, whose size the sample check
// holds (a size range here would be fixed to its smallest where a stream gives none).
constexpr const char* kNetworkStreamLimits = "video/x-raw, width=(int)[1, 8192], height=(int)[1, 8192]; image/jpeg";
static_assert(kMaxFrameSide == 8192);

// A copy the caller owns; the grabber keeps its own for a repeated grab.
std::optional<FrameBuffer> CopyFrame(const FrameBuffer& frame)
{
    const BitmapInfoHeader& header = frame.header();
    FrameBuffer copy = FrameBuffer::Create(header.biWidth, header.biHeight, header.biBitCount);
    if (!copy.HasPixels())
        return std::nullopt;
    std::memcpy(copy.pixels.data(), frame.pixels.data(), header.biSizeImage);
    copy.cameraJpeg = frame.cameraJpeg;
    return copy;
}

// The sample, kept without holding a buffer of a device's pool, which a capture device has
// only a few of: such a buffer is copied (a compressed picture is small to copy), any
// other is shared.
GstSamplePtr DetachedSample(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer)
        return nullptr;
    if (!buffer->pool)
        return RefSample(sample);
    GstBuffer* copy = gst_buffer_copy_deep(buffer);
    if (!copy)
        return nullptr;
    GstSamplePtr detached(gst_sample_new(copy, gst_sample_get_caps(sample), gst_sample_get_segment(sample),
                                         nullptr));
    gst_buffer_unref(copy);
    return detached;
}

// A decoder that picks its parts once it sees the pictures (a network stream's, whose
// kind is not known before) offers its output only then.
void OnDecodedPreviewPad(GstElement*, GstPad* pad, gpointer converter)
{
    GstPadPtr input(gst_element_get_static_pad(static_cast<GstElement*>(converter), "sink"));
    if (input && !gst_pad_is_linked(input.get()))
        gst_pad_link(pad, input.get());
}

bool LinkDecoded(GstElement* decoder, GstElement* converter)
{
    if (GstPadPtr output{gst_element_get_static_pad(decoder, "src")})
        return gst_element_link(decoder, converter);
    // The converter lives as long as the graph, which outlives its elements' signals.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedPreviewPad), converter);
    return true;
}

} // namespace

CapturePipeline::CapturePipeline(FailureCallback onFailure, FirstSampleCallback onFirstSample)
    : onFailure_(std::move(onFailure)), onFirstSample_(std::move(onFirstSample))
{
}

CapturePipeline::~CapturePipeline()
{
    Stop();
    if (watching_)
        gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
}

bool CapturePipeline::AddToGraph(GstElement* element)
{
    return element && pipeline_ && gst_bin_add(GST_BIN(pipeline_.get()), element);
}

int CapturePipeline::CreateGraph()
{
    if (!EnsureGstInitialized())
        return kCaptureFailed;
    pipeline_ = TakeNew(gst_pipeline_new("capture graph"));
    return pipeline_ ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::CreateFilters()
{
    capsFilter_ = MakeElement("capsfilter", "Capture Format");
    tee_ = MakeElement("tee", "Branches");
    return capsFilter_ && tee_ ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::AttachFilters()
{
    const bool added = AddToGraph(capsFilter_.get()) && AddToGraph(tee_.get());
    return added ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::AddDevice(std::shared_ptr<const CaptureDevice> device)
{
    if (!device)
        return kCaptureFailed;
    source_ = device->CreateSource("Video Capture");
    if (!AddToGraph(source_.get()))
        return kCaptureFailed;
    device_ = std::move(device);
    return kCaptureOk;
}

int CapturePipeline::TakeControl()
{
    bus_.reset(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get())));
    return bus_ ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::CreatePreviewBranch(bool wanted)
{
    if (!wanted)
        return kCaptureOk;
    previewQueue_ = MakeElement("queue", "Preview Queue");
    previewConverter_ = MakeElement("videoconvert", "Preview Converter");
    previewSinkElement_ = MakeElement("appsink", "Video Renderer");
    if (!previewQueue_ || !previewConverter_ || !previewSinkElement_)
        return kCaptureFailed;
    scaledPreview_ = std::make_unique<ScaledPreview>();
    // The preview never holds the grabber back: it drops what it cannot show.
    gst_util_set_object_arg(G_OBJECT(previewQueue_.get()), "leaky", "downstream");
    g_object_set(previewQueue_.get(), "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64{0},
                 nullptr);
    g_object_set(previewSinkElement_.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    const bool added = AddToGraph(previewQueue_.get()) && AddToGraph(previewConverter_.get())
        && AddToGraph(previewSinkElement_.get());
    return added ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::WatchEvents()
{
    if (!bus_)
        return kCaptureFailed;
    gst_bus_set_sync_handler(bus_.get(), &CapturePipeline::OnBusMessage, this, nullptr);
    watching_ = true;
    return kCaptureOk;
}

int CapturePipeline::SetCaptureFormat(int width, int height, int bitCount)
{
    std::optional<std::vector<MediaType>> types = device_ ? device_->MediaTypes() : std::nullopt;
    // A network stream is never waited for here: until a reading of it learnt its type,
    // the graph takes whatever pictures it gives.
    if (!types && device_ && device_->IsNetworkStream())
        types = std::vector<MediaType>{AnyStreamType(width, height)};
    if (!types)
        return kCaptureFailed;
    const MediaType* match = nullptr;
    for (const MediaType& type : *types) {
        // The size of a network stream is the camera's to choose, and may change with
        // its configuration; the station takes what the stream has.
        const bool sameSize = (type.width == width && type.height == height) || device_->IsNetworkStream();
        if (sameSize && type.bitCount == bitCount) {
            match = &type;
            break;
        }
    }
    if (!match)
        return kCaptureNoFormat;
    GstCapsPtr caps(gst_caps_from_string(match->capsText.c_str()));
    if (caps && device_->IsNetworkStream()) {
        const GstCapsPtr limits(gst_caps_from_string(kNetworkStreamLimits));
        caps.reset(limits ? gst_caps_intersect(caps.get(), limits.get()) : nullptr);
    }
    if (!caps || gst_caps_is_empty(caps.get()))
        return kCaptureFailed;
    g_object_set(capsFilter_.get(), "caps", caps.get(), nullptr);
    GstCaps* setCaps = nullptr;
    g_object_get(capsFilter_.get(), "caps", &setCaps, nullptr);
    const GstCapsPtr readBack(setCaps);
    if (!readBack || !gst_caps_is_equal(readBack.get(), caps.get()))
        return kCaptureFailed;
    mediaType_ = *match;
    return kCaptureOk;
}

int CapturePipeline::AddGrabber(int bitCount)
{
    const char* format = GrabberFormatForDepth(bitCount);
    if (!format)
        return kCaptureFailed;
    grabber_ = MakeElement("appsink", "Sample Grabber");
    if (!grabber_)
        return kCaptureFailed;
    // Only the newest sample is kept, as the device delivered it; the image worker polls
    // for it at its own pace and decodes only what it takes.
    g_object_set(grabber_.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE, "emit-signals",
                 FALSE, "enable-last-sample", FALSE, nullptr);
    if (!AddToGraph(grabber_.get()))
        return kCaptureFailed;
    GstPadPtr grabberInput(gst_element_get_static_pad(grabber_.get(), "sink"));
    if (!grabberInput)
        return kCaptureFailed;
    gst_pad_add_probe(grabberInput.get(), GST_PAD_PROBE_TYPE_BUFFER, &CapturePipeline::OnGrabbedBuffer, this, nullptr);
    if (previewSinkElement_) {
        GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr));
        g_object_set(previewSinkElement_.get(), "caps", caps.get(), nullptr);
    }
    frameDecoder_ = std::make_unique<FrameDecoder>(bitCount);
    const auto grabbedBits = static_cast<uint16_t>(GrabbedBitCount(bitCount));
    grabbedHeader_ = MakeBitmapHeader(mediaType_.width, mediaType_.height, grabbedBits);
    return kCaptureOk;
}

int CapturePipeline::RenderStream()
{
    if (!device_)
        return kCaptureFailed;
    bool linked = gst_element_link_many(source_.get(), capsFilter_.get(), tee_.get(), grabber_.get(), nullptr);
    GstPadPtr checked(gst_element_get_static_pad(capsFilter_.get(), "src"));
    if (!checked)
        return kCaptureFailed;
    gst_pad_add_probe(checked.get(), GST_PAD_PROBE_TYPE_BUFFER, &CapturePipeline::OnDeviceSample, this, nullptr);
    if (previewSinkElement_) {
        if (!mediaType_.decoder.empty()) {
            previewDecoder_ = MakeElement(mediaType_.decoder.c_str(), "Preview Decoder");
            if (!AddToGraph(previewDecoder_.get()))
                return kCaptureFailed;
        }
        linked = linked && gst_element_link(tee_.get(), previewQueue_.get());
        if (previewDecoder_) {
            linked = linked && gst_element_link(previewQueue_.get(), previewDecoder_.get())
                && LinkDecoded(previewDecoder_.get(), previewConverter_.get());
            GstPadPtr queued(gst_element_get_static_pad(previewQueue_.get(), "src"));
            if (!queued)
                return kCaptureFailed;
            gst_pad_add_probe(queued.get(), GST_PAD_PROBE_TYPE_BUFFER, &CapturePipeline::OnPreviewQueued, this,
                              nullptr);
        } else
            linked = linked && gst_element_link(previewQueue_.get(), previewConverter_.get());
        linked = linked && gst_element_link(previewConverter_.get(), previewSinkElement_.get());
        GstPadPtr previewInput(gst_element_get_static_pad(previewQueue_.get(), "sink"));
        if (!previewInput)
            return kCaptureFailed;
        gst_pad_add_probe(previewInput.get(), GST_PAD_PROBE_TYPE_BUFFER, &CapturePipeline::OnPreviewGate, this,
                          nullptr);
    }
    if (!linked)
        return kCaptureFailed;
    if (gst_element_set_state(pipeline_.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        return kCaptureFailed;
    claim_ = device_->Claim(source_.get());
    if (!claim_)
        return kCaptureFailed;
    // The format is set as the stream starts, after the standard it depends on.
    SetSourceVideoStandard(source_.get(), mediaType_.height);
    return kCaptureOk;
}

int CapturePipeline::SetupVideoWindow(PreviewSink* sink)
{
    if (!sink)
        return kCaptureOk;
    if (!previewSinkElement_)
        return kCaptureFailed;
    previewSink_ = sink;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CapturePipeline::OnPreviewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(previewSinkElement_.get()), &callbacks, this, nullptr);
    return kCaptureOk;
}

int CapturePipeline::Run()
{
    lastDelivery_.store(Clock::now().time_since_epoch().count());
    {
        // The streaming threads take this lock before they call the news callbacks: it
        // hands them what the build set up, also to threads that GStreamer's pools give
        // the stream after their own locks, which the thread sanitizer cannot see.
        std::lock_guard lock(startMutex_);
        sampleArrived_ = false;
    }
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE || Failed())
        return kCaptureFailed;
    return kCaptureOk;
}

int CapturePipeline::WaitUntilStarted(std::chrono::milliseconds limit)
{
    std::unique_lock lock(startMutex_);
    startNews_.wait_for(lock, limit, [this] { return sampleArrived_ || failed_.load(); });
    return failed_.load() ? kCaptureFailed : kCaptureOk;
}

std::string CapturePipeline::FailureText() const
{
    std::lock_guard lock(startMutex_);
    return failureText_;
}

std::chrono::steady_clock::time_point CapturePipeline::LastDelivery() const
{
    return Clock::time_point(Clock::duration(lastDelivery_.load()));
}

void CapturePipeline::ReportFailure(std::string text)
{
    {
        std::lock_guard lock(startMutex_);
        if (failed_.load())
            return;
        failureText_ = std::move(text);
        failed_.store(true);
    }
    startNews_.notify_all();
    if (onFailure_)
        onFailure_();
}

void CapturePipeline::Stop()
{
    stopped_.store(true);
    if (pipeline_)
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    claim_.reset();
}

std::optional<FrameBuffer> CapturePipeline::GrabFrame()
{
    return Grab(GrabUse::kFull, {});
}

std::optional<FrameBuffer> CapturePipeline::GrabFrameToMeasure()
{
    return Grab(GrabUse::kMeasure, {});
}

std::optional<FrameBuffer> CapturePipeline::GrabFrameToShow(PictureArea pane)
{
    return Grab(GrabUse::kShow, pane);
}

std::optional<FrameBuffer> CapturePipeline::Grab(GrabUse use, PictureArea pane)
{
    if (!grabber_ || stopped_.load())
        return std::nullopt;
    std::lock_guard lock(grabMutex_);
    const auto decode = [this, use, pane](GstSample* sample) {
        switch (use) {
        case GrabUse::kMeasure:
            return frameDecoder_->DecodeToMeasure(sample);
        case GrabUse::kShow:
            return frameDecoder_->DecodeToShow(sample, pane);
        case GrabUse::kFull:
            break;
        }
        return frameDecoder_->Decode(sample);
    };
    const GstSamplePtr pulled(gst_app_sink_try_pull_sample(GST_APP_SINK(grabber_.get()), 0));
    std::optional<FrameBuffer> decoded = pulled ? decode(pulled.get()) : std::nullopt;
    if (pulled && !decoded)
        CountDropped("a picture that cannot be decoded");
    // A grab that overlapped Stop hands out nothing, as a grab after it does.
    if (stopped_.load())
        return std::nullopt;
    if (decoded) {
        // A device at least as quick as the grabs delivers a new sample for each: the
        // frame is handed out as decoded. Only a device slower than the grabs keeps a
        // copy for the grabs that find nothing new.
        lastSample_ = DetachedSample(pulled.get());
        lastFrame_ = FrameBuffer{};
        if (lastGrabRepeated_ && decoded->HasPixels()) {
            if (std::optional<FrameBuffer> kept = CopyFrame(*decoded))
                lastFrame_ = std::move(*kept);
        }
        lastGrabRepeated_ = false;
        return decoded;
    }
    lastGrabRepeated_ = true;
    // A frame to measure or to show scaled costs less to decode again than a full one
    // costs to copy; one that came in full after all is kept for the next repeat.
    if (use != GrabUse::kFull && !lastFrame_.HasPixels() && lastSample_) {
        std::optional<FrameBuffer> again = decode(lastSample_.get());
        if (again && again->HasPixels()) {
            if (std::optional<FrameBuffer> kept = CopyFrame(*again))
                lastFrame_ = std::move(*kept);
        }
        return again;
    }
    if (!lastFrame_.HasPixels() && lastSample_) {
        if (std::optional<FrameBuffer> again = frameDecoder_->Decode(lastSample_.get()))
            lastFrame_ = std::move(*again);
    }
    if (!lastFrame_.HasPixels())
        return std::nullopt;
    return CopyFrame(lastFrame_);
}

CapturePipeline::DroppedPictures CapturePipeline::Dropped() const
{
    std::lock_guard lock(droppedMutex_);
    return dropped_;
}

void CapturePipeline::CountDropped(std::string reason)
{
    std::lock_guard lock(droppedMutex_);
    ++dropped_.count;
    dropped_.lastReason = std::move(reason);
}

bool CapturePipeline::GetCurrentFormat(BitmapInfoHeader& header) const
{
    if (!grabber_)
        return false;
    header = grabbedHeader_;
    return true;
}

std::unique_ptr<Crossbar> CapturePipeline::OpenCrossbar() const
{
    if (!device_ || !source_)
        return nullptr;
    return device_->OpenCrossbar(source_.get());
}

GstBusSyncReply CapturePipeline::OnBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* parsed = nullptr;
        gst_message_parse_error(message, &parsed, nullptr);
        const GErrorPtr error(parsed);
        pipeline->ReportFailure(error && error->message ? error->message : "The device reported an error");
        break;
    }
    case GST_MESSAGE_EOS:
        pipeline->ReportFailure("The device ended its stream");
        break;
    default:
        break;
    }
    // Nobody reads the bus's queue: every message ends here, and a sync handler that
    // drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

namespace {

PictureSize SizeOfPicture(GstPad* pad, GstBuffer* buffer)
{
    const GstCapsPtr caps(gst_pad_get_current_caps(pad));
    if (!caps || gst_caps_get_size(caps.get()) == 0)
        return {};
    const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
    PictureSize size;
    if (gst_structure_get_int(structure, "width", &size.width) && gst_structure_get_int(structure, "height", &size.height))
        return size;
    GstMapInfo map;
    if (!gst_structure_has_name(structure, "image/jpeg") || !buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    const std::optional<JpegSize> read = ReadJpegSize(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    return read ? PictureSize{read->width, read->height} : PictureSize{};
}

} // namespace

GstPadProbeReturn CapturePipeline::OnGrabbedBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    pipeline->lastDelivery_.store(Clock::now().time_since_epoch().count());
    bool first = false;
    {
        std::lock_guard lock(pipeline->startMutex_);
        first = !std::exchange(pipeline->sampleArrived_, true);
    }
    if (first) {
        const PictureSize size = SizeOfPicture(pad, GST_PAD_PROBE_INFO_BUFFER(info));
        pipeline->firstWidth_.store(size.width);
        pipeline->firstHeight_.store(size.height);
        pipeline->startNews_.notify_all();
        if (pipeline->onFirstSample_)
            pipeline->onFirstSample_();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn CapturePipeline::OnDeviceSample(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    const GstCapsPtr caps(gst_pad_get_current_caps(pad));
    std::optional<std::string> problem;
    {
        std::lock_guard lock(pipeline->checkMutex_);
        problem = pipeline->sampleCheck_.Check(caps.get(), GST_PAD_PROBE_INFO_BUFFER(info));
    }
    if (!problem)
        return GST_PAD_PROBE_OK;
    pipeline->CountDropped(std::move(*problem));
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn CapturePipeline::OnPreviewGate(GstPad*, GstPadProbeInfo*, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    const Clock::rep now = Clock::now().time_since_epoch().count();
    const Clock::rep last = pipeline->lastPreviewPass_.load();
    PreviewSink* preview = pipeline->previewSink_.load();
    if (!preview || Clock::duration(now - last) < kPreviewPeriod || !preview->WantsPictures())
        return GST_PAD_PROBE_DROP;
    pipeline->lastPreviewPass_.store(now);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn CapturePipeline::OnPreviewQueued(GstPad* pad, GstPadProbeInfo* info, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    PreviewSink* preview = pipeline->previewSink_.load();
    const std::optional<PictureArea> area = preview ? preview->Area() : std::nullopt;
    if (!area)
        return GST_PAD_PROBE_OK;
    const GstCapsPtr caps(gst_pad_get_current_caps(pad));
    const QImage picture = pipeline->scaledPreview_->Decode(caps.get(), GST_PAD_PROBE_INFO_BUFFER(info), *area);
    if (picture.isNull())
        return GST_PAD_PROBE_OK;
    // Shown here instead of decoded in full by the branch's decoder.
    preview->ShowPreview(picture);
    return GST_PAD_PROBE_DROP;
}

GstFlowReturn CapturePipeline::OnPreviewSample(GstAppSink* sink, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    const QImage picture = PreviewImageFromSample(sample.get());
    if (!picture.isNull())
        pipeline->previewSink_.load()->ShowPreview(picture);
    return GST_FLOW_OK;
}
