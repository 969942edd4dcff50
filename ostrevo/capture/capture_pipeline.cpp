/*
 * Runs a GStreamer pipeline from a capture device through a format filter, an optional decoder and
 * a converter to a tee, which feeds a grabber and, if wanted, a preview. The graph and converter
 * come first, then the device, its format, the grabber, which takes its size from that format, and
 * RenderStream, which links them all before Run. Streaming threads report the first buffer or a
 * failure through state under startMutex_, while GrabFrame polls for the newest sample.
 */
#include "ostrevo/capture/capture_pipeline.h"

#include "ostrevo/capture/capture_result.h"
#include "ostrevo/capture/gst_setup.h"
#include "ostrevo/capture/preview_sink.h"
#include "ostrevo/capture/sample_frame.h"

#include <string>

namespace {

// The preview is for a person watching the set-up; this many milliseconds between
// pictures keep it smooth enough without converting every frame.
constexpr std::chrono::milliseconds kPreviewPeriod{66};

} // namespace

CapturePipeline::CapturePipeline(FailureCallback onFailure) : onFailure_(std::move(onFailure)) {}

// Stopping comes first so that the streaming threads have ended before the handler, which holds a
// bare pointer to this object, is taken off the bus.
CapturePipeline::~CapturePipeline()
{
    Stop();
    if (watching_)
        gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
}

// A null element gives false, so callers can pass on what MakeElement returned without a test of
// their own. GStreamer also refuses a second element of the same name.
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

int CapturePipeline::CreateConverter()
{
    capsFilter_ = MakeElement("capsfilter", "Capture Format");
    converter_ = MakeElement("videoconvert", "Converter");
    tee_ = MakeElement("tee", "Branches");
    return capsFilter_ && converter_ && tee_ ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::AttachConverter()
{
    const bool added = AddToGraph(capsFilter_.get()) && AddToGraph(converter_.get()) && AddToGraph(tee_.get());
    return added ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::AddDevice(std::unique_ptr<CaptureDevice> device)
{
    if (!device)
        return kCaptureFailed;
    source_ = device->CreateSource("Video Capture");
    if (!AddToGraph(source_.get()))
        return kCaptureFailed;
    // Set once the source is in the pipeline: the later steps test device_ and so refuse to go on
    // after a failed add.
    device_ = std::move(device);
    return kCaptureOk;
}

// Needs the pipeline from CreateGraph, and must come before WatchEvents, which fails without the
// bus.
int CapturePipeline::TakeControl()
{
    bus_.reset(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get())));
    return bus_ ? kCaptureOk : kCaptureFailed;
}

// Without a preview previewSinkElement_ stays null, which is how RenderStream and SetupVideoWindow
// tell that there is no branch to link or connect. The queue gives the branch a thread of its own,
// so converting a preview picture does not delay the grabber.
int CapturePipeline::CreatePreviewBranch(bool wanted)
{
    if (!wanted)
        return kCaptureOk;
    previewQueue_ = MakeElement("queue", "Preview Queue");
    previewSinkElement_ = MakeElement("appsink", "Video Renderer");
    if (!previewQueue_ || !previewSinkElement_)
        return kCaptureFailed;
    // The preview never holds the grabber back: it drops what it cannot show.
    gst_util_set_object_arg(G_OBJECT(previewQueue_.get()), "leaky", "downstream");
    // Zero turns the byte and time limits off, leaving one buffer as the sole limit whatever a
    // frame's size.
    g_object_set(previewQueue_.get(), "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64{0},
                 nullptr);
    // Pictures are handed over on arrival and not at their clock time, and the sink does not make
    // the pipeline's state change wait for a first one.
    g_object_set(previewSinkElement_.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    const bool added = AddToGraph(previewQueue_.get()) && AddToGraph(previewSinkElement_.get());
    return added ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::WatchEvents()
{
    if (!bus_)
        return kCaptureFailed;
    // A sync handler runs on whichever thread posts the message, often a streaming thread. It has
    // to be in place before Run, or an error during the start goes unnoticed.
    gst_bus_set_sync_handler(bus_.get(), &CapturePipeline::OnBusMessage, this, nullptr);
    watching_ = true;
    return kCaptureOk;
}

int CapturePipeline::SetCaptureFormat(int width, int height, int bitCount)
{
    const std::optional<std::vector<MediaType>> types = device_ ? device_->MediaTypes() : std::nullopt;
    if (!types)
        return kCaptureFailed;
    const MediaType* match = nullptr;
    // The first match wins when the device offers the same size and depth in several forms.
    for (const MediaType& type : *types) {
        if (type.width == width && type.height == height && type.bitCount == bitCount) {
            match = &type;
            break;
        }
    }
    if (!match)
        return kCaptureNoFormat;
    GstCapsPtr caps(gst_caps_from_string(match->capsText.c_str()));
    if (!caps)
        return kCaptureFailed;
    g_object_set(capsFilter_.get(), "caps", caps.get(), nullptr);
    // Reading the property back shows whether the filter took the caps, as setting a property
    // reports no result. The read gives a reference of its own, which readBack releases.
    GstCaps* setCaps = nullptr;
    g_object_get(capsFilter_.get(), "caps", &setCaps, nullptr);
    const GstCapsPtr readBack(setCaps);
    if (!readBack || !gst_caps_is_equal(readBack.get(), caps.get()))
        return kCaptureFailed;
    // Kept after the filter has accepted it; AddGrabber takes the picture size from it and
    // RenderStream the decoder.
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
    GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr));
    // Only the newest sample is kept; the image worker polls for it at its own pace.
    g_object_set(grabber_.get(), "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "async", FALSE,
                 "emit-signals", FALSE, "enable-last-sample", FALSE, nullptr);
    if (!AddToGraph(grabber_.get()))
        return kCaptureFailed;
    GstPadPtr grabberInput(gst_element_get_static_pad(grabber_.get(), "sink"));
    if (!grabberInput)
        return kCaptureFailed;
    // The probe sees a buffer just before the sink stores it, so a GrabFrame right after
    // WaitUntilStarted may still find nothing.
    gst_pad_add_probe(grabberInput.get(), GST_PAD_PROBE_TYPE_BUFFER, &CapturePipeline::OnFirstGrabbedBuffer, this,
                      nullptr);
    const auto grabbedBits = static_cast<uint16_t>(GrabbedBitCount(bitCount));
    grabbedHeader_ = MakeBitmapHeader(mediaType_.width, mediaType_.height, grabbedBits);
    return kCaptureOk;
}

int CapturePipeline::RenderStream()
{
    if (!device_)
        return kCaptureFailed;
    if (!mediaType_.decoder.empty()) {
        decoder_ = MakeElement(mediaType_.decoder.c_str(), "Decoder");
        if (!AddToGraph(decoder_.get()))
            return kCaptureFailed;
    }
    // The filter stands before the decoder, so it fixes the format the device itself delivers, not
    // the decoded one.
    bool linked = gst_element_link(source_.get(), capsFilter_.get());
    if (decoder_)
        linked = linked && gst_element_link_many(capsFilter_.get(), decoder_.get(), converter_.get(), nullptr);
    else
        linked = linked && gst_element_link(capsFilter_.get(), converter_.get());
    linked = linked && gst_element_link_many(converter_.get(), tee_.get(), grabber_.get(), nullptr);
    if (previewSinkElement_)
        linked = linked && gst_element_link_many(tee_.get(), previewQueue_.get(), previewSinkElement_.get(), nullptr);
    if (!linked)
        return kCaptureFailed;
    // GStreamer elements open their device on the way to READY, so the claim is asked for on a
    // source that has reached that state but does not stream yet.
    if (gst_element_set_state(pipeline_.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        return kCaptureFailed;
    claim_ = device_->Claim(source_.get());
    return claim_ ? kCaptureOk : kCaptureFailed;
}

int CapturePipeline::SetupVideoWindow(PreviewSink* sink)
{
    if (!sink)
        return kCaptureOk;
    if (!previewSinkElement_)
        return kCaptureFailed;
    // Set before the callbacks, because OnPreviewSample uses it without a test. It is a bare
    // pointer: the sink must live until Stop has returned.
    previewSink_ = sink;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CapturePipeline::OnPreviewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(previewSinkElement_.get()), &callbacks, this, nullptr);
    return kCaptureOk;
}

int CapturePipeline::Run()
{
    // A live source may answer that the change is still under way or has no preroll, which is no
    // failure. The second test catches an error reported during the change.
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE || Failed())
        return kCaptureFailed;
    return kCaptureOk;
}

int CapturePipeline::WaitUntilStarted(std::chrono::milliseconds limit)
{
    std::unique_lock lock(startMutex_);
    // Running out of time counts as success: with a limit of 2000 ms and no buffer by then, the
    // result is still kCaptureOk. Only a reported failure gives kCaptureFailed.
    startNews_.wait_for(lock, limit, [this] { return sampleArrived_ || failed_.load(); });
    return failed_.load() ? kCaptureFailed : kCaptureOk;
}

std::string CapturePipeline::FailureText() const
{
    std::lock_guard lock(startMutex_);
    return failureText_;
}

// The first failure wins and later ones are ignored, so the callback runs at most once. It runs
// after the lock is released and may therefore call FailureText, but it must not call Stop: that
// waits for the streaming threads, and the caller may be one of them.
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
    // Going to NULL closes the device and waits for the streaming threads, so the claim is given
    // up afterwards. A second call does no harm, and the destructor relies on that.
    if (pipeline_)
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    claim_.reset();
    std::lock_guard lock(sampleMutex_);
    lastSample_.reset();
}

std::optional<FrameBuffer> CapturePipeline::GrabFrame()
{
    if (!grabber_)
        return std::nullopt;
    // A timeout of 0 means no waiting. Pulling empties the sink, so the last sample is kept for
    // polls that come faster than the camera: with a sample every 100 ms and a poll every 40 ms,
    // the polls in between get the same picture again.
    GstSamplePtr pulled(gst_app_sink_try_pull_sample(GST_APP_SINK(grabber_.get()), 0));
    GstSamplePtr current;
    {
        std::lock_guard lock(sampleMutex_);
        if (pulled)
            lastSample_ = std::move(pulled);
        // A reference of its own lets the conversion run outside the lock, even if Stop drops
        // lastSample_ meanwhile.
        current = RefSample(lastSample_.get());
    }
    if (!current)
        return std::nullopt;
    return FrameFromSample(current.get());
}

bool CapturePipeline::GetCurrentFormat(BitmapInfoHeader& header) const
{
    if (!grabber_)
        return false;
    // Worked out in AddGrabber from the chosen format, so it can be had before the first sample
    // arrives.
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
    // Warnings and state messages are dropped without a trace.
    default:
        break;
    }
    // Nobody reads the bus's queue: every message ends here, and a sync handler that
    // drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstPadProbeReturn CapturePipeline::OnFirstGrabbedBuffer(GstPad*, GstPadProbeInfo*, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    {
        std::lock_guard lock(pipeline->startMutex_);
        // Set under the lock so that a waiter which has just tested the flag and is about to sleep
        // cannot miss the notification.
        pipeline->sampleArrived_ = true;
    }
    pipeline->startNews_.notify_all();
    return GST_PAD_PROBE_REMOVE;
}

GstFlowReturn CapturePipeline::OnPreviewSample(GstAppSink* sink, gpointer self)
{
    auto* pipeline = static_cast<CapturePipeline*>(self);
    GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    const auto now = std::chrono::steady_clock::now();
    // Skipped pictures still return OK, since an error would stop the stream. At 30 frames a
    // second, about 33.3 ms apart, every second one passes the 66 ms test. The time is noted after
    // WantsPictures agrees, so a sink that starts wanting pictures again is not held up by ones it
    // declined.
    if (!sample || now - pipeline->lastPreview_ < kPreviewPeriod || !pipeline->previewSink_->WantsPictures())
        return GST_FLOW_OK;
    pipeline->lastPreview_ = now;
    const QImage picture = PreviewImageFromSample(sample.get());
    if (!picture.isNull())
        pipeline->previewSink_->ShowPreview(picture);
    return GST_FLOW_OK;
}
