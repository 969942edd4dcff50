#include "ostrevo/capture/dx_video.h"

#include "common/user_messages.h"
#include "ostrevo/capture/capture_pipeline.h"
#include "ostrevo/capture/crossbar_routing.h"
#include "ostrevo/capture/gst_setup.h"
#include "ostrevo/capture/preview_sink.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

constexpr const char* kInitFailedCaption = "Init Failed";

} // namespace

CDXVideo::CDXVideo(UserMessages& messages) : windowContext_(std::make_unique<QObject>()), messages_(messages) {}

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
        messages_.Show("The Device Format is not supported", "Initialize Failed", MessageIcon::Error);
        return 1;
    }
    return BuildGraph(deviceIndex, preview, format.width, format.height, format.bitCount);
}

int CDXVideo::BuildGraph(int deviceIndex, PreviewSink* preview, int width, int height, int bitCount)
{
    TearDown();

    // The failure news travels as a queued call to the window thread, where the graph is
    // torn down; a report that arrives after a newer build is ignored.
    const uint64_t generation = ++generation_;
    QObject* context = windowContext_.get();
    auto graph = std::make_shared<CapturePipeline>([this, context, generation] {
        QMetaObject::invokeMethod(context, [this, generation] { OnDeviceFailed(generation); }, Qt::QueuedConnection);
    });

    int result = graph->CreateGraph();
    if (result < 0)
        return FailBuild(graph, result, "Failed to create GraphBuilder");
    result = graph->CreateConverter();
    if (result < 0)
        return FailBuild(graph, result, "Failed to create CaptureGraph");
    result = graph->AttachConverter();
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
    if (result < 0)
        return FailBuild(graph, result, "Failed to Start Video");

    {
        std::lock_guard lock(graphMutex_);
        graph_ = std::move(graph);
        running_ = true;
    }
    RouteVideoInput(0);
    return 0;
}

int CDXVideo::FailBuild(std::shared_ptr<CapturePipeline>& graph, int result, const char* text)
{
    graph->Stop();
    graph.reset();
    messages_.Show(text, kInitFailedCaption, MessageIcon::Error);
    return result;
}

void CDXVideo::TearDown()
{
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
    if (generation == generation_)
        TearDown();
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
    std::shared_ptr<CapturePipeline> graph;
    {
        std::lock_guard lock(graphMutex_);
        if (!running_ || !graph_)
            return std::nullopt;
        graph = graph_;
    }
    return graph->GrabFrame();
}

bool CDXVideo::GetCurrentFormat(BitmapInfoHeader& header) const
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    return graph && graph->GetCurrentFormat(header);
}

int CDXVideo::RouteVideoInput(int videoInputIndex)
{
    const std::shared_ptr<CapturePipeline> graph = CurrentGraph();
    if (!graph)
        return -1;
    const std::unique_ptr<Crossbar> crossbar = graph->OpenCrossbar();
    if (!crossbar)
        return 0;
    return RouteToDecoder(*crossbar, videoInputIndex);
}
