#pragma once
// One capture graph of one device: source → caps filter (the chosen size and format) →
// sample check → tee → grabber (an appsink keeping only the newest sample, in the device's own format),
// and, when a preview is wanted, a second branch from the tee (queue → decoder if the
// format needs one → videoconvert → appsink in the grabbed format) that hands pictures to
// a PreviewSink; a JPEG picture is decoded there only as large as the sink's area
// (scaled_preview.h). Every sample passes the sample check (sample_check.h) before the tee:
// one that is not what its stream says is dropped and counted, and neither branch sees
// it. Nothing is decoded or converted for frames nobody uses: GrabFrame
// decodes the sample it takes, and the preview branch lets a sample in only while its
// sink wants pictures, at most about fifteen a second.
//
// Threads: the build steps and Stop run on the window thread, in order. GrabFrame,
// OpenCrossbar, Failed, Streaming, LastDelivery and ReportFailure may run on any thread
// (GrabFrame on the image worker's) at the same time as Stop; grabs are serialised among
// themselves; the object stays valid for as long as a caller holds it (CDXVideo hands it
// out by shared_ptr), and after Stop they find no new samples. The failure callback is
// called at most once, on whichever thread reported the failure (usually a streaming
// thread), and must only hand the news on; so is the first-sample callback, called once
// on the streaming thread that brought the grabber its first sample. WaitUntilStarted
// blocks the window thread for at most the time it is given.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/media_types.h"
#include "ostrevo/capture/samples/sample_check.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class FrameDecoder;
class PreviewSink;
class ScaledPreview;

class CapturePipeline {
public:
    using FailureCallback = std::function<void()>;
    using FirstSampleCallback = std::function<void()>;

    explicit CapturePipeline(FailureCallback onFailure, FirstSampleCallback onFirstSample = {});
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Build steps, window thread, in this order; each returns 0 or a negative result.
    int CreateGraph();
    int CreateFilters();
    int AttachFilters();
    int AddDevice(std::shared_ptr<const CaptureDevice> device);
    int TakeControl();
    int CreatePreviewBranch(bool wanted);
    int WatchEvents();
    // Sets the caps filter to the device's format of exactly this size and depth.
    int SetCaptureFormat(int width, int height, int bitCount);
    // The grabber, whose frames come out in the grabbed format for the requested depth
    // (kCaptureFailed for a depth without one).
    int AddGrabber(int bitCount);
    // Links the elements, opens the device and claims it.
    int RenderStream();
    int SetupVideoWindow(PreviewSink* sink);
    int Run();
    // Waits until the first sample reaches the grabber or the pipeline fails, for at most
    // the limit: a device reports many of its start failures (format, bandwidth, buffers)
    // only once it streams. kCaptureFailed when it failed; a device that is merely slow
    // to deliver counts as started.
    int WaitUntilStarted(std::chrono::milliseconds limit);

    // Stops streaming and releases the device; window thread; may be repeated.
    void Stop();

    // The newest sample as a bottom-up frame in the grabbed format; the last one again
    // when none arrived since (or the newer one could not be decoded), decoded again at
    // most once per sample.
    std::optional<FrameBuffer> GrabFrame();
    // The same for a frame only measured (CaptureSource::GrabFrameToMeasure).
    std::optional<FrameBuffer> GrabFrameToMeasure();
    // And for a frame only measured that a pane shows (CaptureSource::GrabFrameToShow).
    std::optional<FrameBuffer> GrabFrameToShow(PictureArea pane);
    // The header of the format the grabber is linked with: the device format's size in
    // the grabbed depth. Known from the build on, before the first sample.
    bool GetCurrentFormat(BitmapInfoHeader& header) const;
    // The size of the first picture the device delivered, as its media type or, for JPEG
    // without one, the picture itself says; 0 x 0 before it. A network stream's size is
    // the camera's to choose. Any thread.
    PictureSize FirstPictureSize() const { return {firstWidth_.load(), firstHeight_.load()}; }
    // The pictures dropped since the graph was built, by the sample check or because they
    // could not be decoded, and why the last one was. Any thread.
    struct DroppedPictures {
        uint64_t count = 0;
        std::string lastReason;
    };
    DroppedPictures Dropped() const;
    // The device's crossbar, looked up afresh, or nothing.
    std::unique_ptr<Crossbar> OpenCrossbar() const;
    const CaptureDevice* Device() const { return device_.get(); }
    PreviewSink* Preview() const { return previewSink_.load(); }
    // True once the pipeline reported an error or the end of its stream.
    bool Failed() const { return failed_.load(); }
    // True until the pipeline failed or was stopped.
    bool Streaming() const { return !failed_.load() && !stopped_.load(); }
    // What the device said when it failed: the error's text, or why its stream ended.
    std::string FailureText() const;
    // When the grabber last received a sample; the start of streaming before the first.
    std::chrono::steady_clock::time_point LastDelivery() const;
    // Marks the pipeline failed with this text, as an error of the device does; only the
    // first report counts.
    void ReportFailure(std::string text);

private:
    enum class GrabUse { kFull, kMeasure, kShow };
    std::optional<FrameBuffer> Grab(GrabUse use, PictureArea pane);
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn OnPreviewSample(GstAppSink* sink, gpointer self);
    static GstPadProbeReturn OnGrabbedBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn OnPreviewGate(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    // A camera JPEG that leaves the preview queue is decoded only as large as the preview
    // area (ScaledPreview) and shown, instead of going on to the full decoder.
    static GstPadProbeReturn OnPreviewQueued(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn OnDeviceSample(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    bool AddToGraph(GstElement* element);
    void CountDropped(std::string reason);

    FailureCallback onFailure_;
    FirstSampleCallback onFirstSample_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopped_{false};

    // Guards the start news: the first sample, and the failure text, set once.
    mutable std::mutex startMutex_;
    std::condition_variable startNews_;
    bool sampleArrived_ = false;
    std::string failureText_;

    GstElementPtr pipeline_;
    GstBusPtr bus_;
    bool watching_ = false;
    GstElementPtr capsFilter_;
    GstElementPtr tee_;
    std::shared_ptr<const CaptureDevice> device_;
    std::unique_ptr<DeviceClaim> claim_;
    GstElementPtr source_;
    MediaType mediaType_;
    GstElementPtr grabber_;
    BitmapInfoHeader grabbedHeader_{};
    GstElementPtr previewQueue_;
    GstElementPtr previewDecoder_;
    GstElementPtr previewConverter_;
    GstElementPtr previewSinkElement_;
    std::unique_ptr<ScaledPreview> scaledPreview_;
    // Set on the window thread before streaming and read on streaming threads, which
    // GStreamer may take from a pool that ran an earlier graph.
    std::atomic<PreviewSink*> previewSink_{nullptr};
    // Streaming threads only (the input a card shows decides which one).
    std::atomic<std::chrono::steady_clock::rep> lastPreviewPass_{0};
    std::atomic<std::chrono::steady_clock::rep> lastDelivery_{0};
    std::atomic<int> firstWidth_{0};
    std::atomic<int> firstHeight_{0};

    // The streaming thread that brings the device's samples checks them; the lock hands
    // the check's state on when GStreamer gives the stream another thread.
    std::mutex checkMutex_;
    SampleCheck sampleCheck_;
    mutable std::mutex droppedMutex_;
    DroppedPictures dropped_;

    // Guards the grabs: the decoder, the last sample decoded, and the frame kept for
    // repeated grabs.
    std::mutex grabMutex_;
    std::unique_ptr<FrameDecoder> frameDecoder_;
    GstSamplePtr lastSample_;
    FrameBuffer lastFrame_;
    bool lastGrabRepeated_ = false;
};
