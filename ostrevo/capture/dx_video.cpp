#include "ostrevo/capture/dx_video.h"

#include "common/user_messages.h"
#include "ostrevo/capture/device/capture_result.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/graph/capture_pipeline.h"
#include "ostrevo/capture/graph/crossbar_routing.h"
#include "ostrevo/capture/graph/preview_sink.h"

#include "common/text_format.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr const char* kInitFailedCaption = "Init Failed";
constexpr const char* kUnsupportedFormat = "The Device Format is not supported";
// How long a start waits for the first sample or a device error: long enough for a
// camera to report a format, bandwidth or buffer failure, short enough not to hold the
// window thread for long.
constexpr std::chrono::milliseconds kStartLimit{3000};
constexpr const char* kCannotSwitch =
    "This capture card cannot switch inputs while capturing; it stays on the input it shows now.";

std::string WithDeviceError(const char* step, const std::string& deviceError)
{
    return deviceError.empty() ? std::string(step) : std::string(step) + "\n" + deviceError;
}

} // namespace

CDXVideo::CDXVideo(UserMessages& messages, std::string storePath)
    : windowContext_(std::make_unique<QObject>()),
      messages_(messages),
      catalog_(std::move(storePath)),
      watchdog_(std::make_unique<QTimer>())
{
    QObject::connect(watchdog_.get(), &QTimer::timeout, windowContext_.get(), [this] { CheckDeliveries(); });
}

CDXVideo::~CDXVideo()
{
    TearDown();
    windowContext_.reset();
}

void CDXVideo::Prepare()
{
    if (!EnsureGstInitialized())
        messages_.Show("CoInitialize Failed!\r\n", QCoreApplication::applicationName().toStdString(), MessageIcon::None);
}

int CDXVideo::Initialize(int deviceIndex, PreviewSink* preview, const std::string& formatText)
{
    const VideoFormat format = ParseFormat(formatText).value_or(VideoFormat{});
    if (format.width < 1 || format.height < 1) {
        messages_.Show(kUnsupportedFormat, "Initialize Failed", MessageIcon::Error);
        return 1;
    }
    return BuildGraph(deviceIndex, preview, format.width, format.height, format.bitCount);
}

int CDXVideo::BuildGraph(int deviceIndex, PreviewSink* preview, int width, int height, int bitCount)
{
    const BuildOutcome outcome = Build(deviceIndex, preview, width, height, bitCount);
    if (outcome.result != 0)
        messages_.Show(WithDeviceError(outcome.failedStep, outcome.deviceError), kInitFailedCaption,
                       MessageIcon::Error);
    return outcome.result;
}

int CDXVideo::Restart(int deviceIndex, PreviewSink* preview, const std::string& formatText, std::string& reason)
{
    const VideoFormat format = ParseFormat(formatText).value_or(VideoFormat{});
    if (format.width < 1 || format.height < 1) {
        reason = kUnsupportedFormat;
        return 1;
    }
    const BuildOutcome outcome = Build(deviceIndex, preview, format.width, format.height, format.bitCount);
    if (outcome.result != 0)
        reason = outcome.deviceError.empty() ? outcome.failedStep : outcome.deviceError;
    return outcome.result;
}

CDXVideo::BuildOutcome CDXVideo::Build(int deviceIndex, PreviewSink* preview, int width, int height, int bitCount)
{
    TearDown();

    // The failure news travels as a queued call to the window thread, where the graph is
    // torn down; a report that arrives after a newer build is ignored. So does the news
    // of the first picture.
    const uint64_t generation = ++generation_;
    QObject* context = windowContext_.get();
    auto graph = std::make_shared<CapturePipeline>(
        [this, context, generation] {
            QMetaObject::invokeMethod(context, [this, generation] { OnDeviceFailed(generation); }, Qt::QueuedConnection);
        },
        [this, context, generation] {
            QMetaObject::invokeMethod(context, [this, generation] { OnFirstPicture(generation); }, Qt::QueuedConnection);
        });

    int result = graph->CreateGraph();
    if (result < 0)
        return FailBuild(graph, result, "Failed to create GraphBuilder");
    result = graph->CreateFilters();
    if (result < 0)
        return FailBuild(graph, result, "Failed to create CaptureGraph");
    result = graph->AttachFilters();
    if (result < 0)
        return FailBuild(graph, result, "Failed to set the GraphBuilder to the CaptureGraph");
    result = graph->AddDevice(FindDevice(deviceIndex).device);
    if (result < 0)
        return FailBuild(graph, result, "Failed to Add the Device Filter to the GraphBuilder");
    result = graph->TakeControl();
    if (result < 0)
        return FailBuild(graph, result, "Failed to QueryInterface of MediaControl");
    result = graph->CreatePreviewBranch(preview != nullptr);
    if (result < 0)
        return FailBuild(graph, result, "Failed to QueryInterface of VideoWindow");
    result = graph->WatchEvents();
    if (result < 0)
        return FailBuild(graph, result, "Failed to QueryInterface of MediaEvent");
    result = graph->SetCaptureFormat(width, height, bitCount);
    if (result < 0)
        return FailBuild(graph, result, "Failed to Set Video Format");
    result = graph->AddGrabber(bitCount);
    if (result < 0)
        return FailBuild(graph, result, "Failed to Add Grabber Filter");
    result = graph->RenderStream();
    if (result < 0)
        return FailBuild(graph, result, "Failed to Render Stream, Device may already be in use");
    result = graph->SetupVideoWindow(preview);
    if (result < 0)
        return FailBuild(graph, result, "Failed to Setup Video Window");
    result = graph->Run();
    // A network stream may take long to answer, or never: the window thread does not
    // wait for it, and its failure arrives as news, as a drop's does, even one it
    // reported while being started (a refused connection can come that quickly).
    const bool networkStream = graph->Device()->IsNetworkStream();
    if (networkStream && result < 0 && graph->Failed())
        result = kCaptureOk;
    if (result >= 0 && !networkStream)
        result = graph->WaitUntilStarted(kStartLimit);
    if (result < 0)
        return FailBuild(graph, result, "Failed to Start Video");

    if (deviceIndex != builtDevice_)
        cannotSwitchSaid_.store(false);
    builtDevice_ = deviceIndex;
    {
        std::lock_guard lock(graphMutex_);
        graph_ = std::move(graph);
        running_ = true;
        ++starts_;
    }
    droppedReport_.StartOver();
    // Checked a few times within the limit, so a stall is found soon after it passes.
    watchdog_->start(std::max(stallLimit_ / 5, std::chrono::milliseconds(10)));
    RouteVideoInput(0);
    return {};
}

CDXVideo::BuildOutcome CDXVideo::FailBuild(std::shared_ptr<CapturePipeline>& graph, int result, const char* step)
{
    BuildOutcome outcome{result, step, graph->FailureText()};
    graph->Stop();
    graph.reset();
    return outcome;
}

void CDXVideo::TearDown()
{
    watchdog_->stop();
    std::shared_ptr<CapturePipeline> graph;
    {
        std::lock_guard lock(graphMutex_);
        running_ = false;
        graph = std::move(graph_);
    }
    if (!graph)
        return;
    graph->Stop();
    if (PreviewSink* preview = graph->Preview())
        preview->HidePreview();
}

void CDXVideo::OnDeviceFailed(uint64_t generation)
{
    // A build that failed was never installed; its news, like that of an older graph,
    // comes too late to matter.
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    if (generation != generation_ || !graph)
        return;
    const std::string deviceError = graph->FailureText();
    // A network stream that drops is reconnected as a matter of course; the status
    // text says so, and no box waits for the person at every drop.
    const bool networkStream = graph->Device() && graph->Device()->IsNetworkStream();
    TearDown();
    if (failureHandler_)
        failureHandler_(deviceError);
    if (!networkStream)
        ShowFailure(deviceError);
}

void CDXVideo::OnFirstPicture(uint64_t generation)
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    if (generation == generation_ && graph && !graph->Failed() && firstPictureHandler_)
        firstPictureHandler_();
}

void CDXVideo::ShowFailure(const std::string& deviceError)
{
    // The box waits for the person while the restart goes on behind it; a device that
    // fails again meanwhile adds no second box on top.
    if (showingFailure_)
        return;
    showingFailure_ = true;
    messages_.Show(deviceError, "Video Failed", MessageIcon::Error);
    showingFailure_ = false;
}

void CDXVideo::CheckDeliveries()
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    if (!graph)
        return;
    const auto now = std::chrono::steady_clock::now();
    const CapturePipeline::DroppedPictures dropped = graph->Dropped();
    if (std::optional<std::string> report = droppedReport_.Take(dropped.count, dropped.lastReason, now);
        report && droppedPicturesHandler_)
        droppedPicturesHandler_(*report);
    if (graph->Failed() || now - graph->LastDelivery() < stallLimit_)
        return;
    const double seconds = std::chrono::duration<double>(stallLimit_).count();
    graph->ReportFailure(StringPrintf("The device delivered no frame for %g s", seconds));
}

std::shared_ptr<CapturePipeline> CDXVideo::CurrentGraph() const
{
    std::lock_guard lock(graphMutex_);
    return graph_;
}

bool CDXVideo::IsRunning() const
{
    std::lock_guard lock(graphMutex_);
    return running_ && graph_ && !graph_->Failed();
}

std::optional<FrameBuffer> CDXVideo::GrabFrame()
{
    const std::shared_ptr<CapturePipeline> graph = RunningGraph();
    return graph ? graph->GrabFrame() : std::nullopt;
}

std::optional<FrameBuffer> CDXVideo::GrabFrameToMeasure()
{
    const std::shared_ptr<CapturePipeline> graph = RunningGraph();
    return graph ? graph->GrabFrameToMeasure() : std::nullopt;
}

std::optional<FrameBuffer> CDXVideo::GrabFrameToShow(PictureArea pane)
{
    const std::shared_ptr<CapturePipeline> graph = RunningGraph();
    return graph ? graph->GrabFrameToShow(pane) : std::nullopt;
}

std::shared_ptr<CapturePipeline> CDXVideo::RunningGraph() const
{
    std::lock_guard lock(graphMutex_);
    if (!running_ || !graph_ || graph_->Failed())
        return nullptr;
    return graph_;
}

bool CDXVideo::GetCurrentFormat(BitmapInfoHeader& header) const
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    return graph && graph->GetCurrentFormat(header);
}

PictureSize CDXVideo::FirstPictureSize() const
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    return graph ? graph->FirstPictureSize() : PictureSize{};
}

int CDXVideo::RouteVideoInput(int videoInputIndex)
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    if (!graph || !graph->Streaming())
        return -1;
    const std::unique_ptr<Crossbar> crossbar = graph->OpenCrossbar();
    const DecoderRouting routing = crossbar ? RouteToDecoder(*crossbar, videoInputIndex) : DecoderRouting{};
    if (routing.cannotSwitchWhileCapturing && !cannotSwitchSaid_.exchange(true)) {
        QMetaObject::invokeMethod(
            windowContext_.get(), [this] { messages_.Show(kCannotSwitch, "Cannot Multiplex", MessageIcon::Warning); },
            Qt::QueuedConnection);
    }
    // A device that failed or was stopped meanwhile has closed, and then shows no
    // crossbar: that is no reason to give up multiplexing for good.
    return routing.result == 0 && !graph->Streaming() ? -1 : routing.result;
}
