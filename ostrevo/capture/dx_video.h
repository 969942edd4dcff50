#pragma once
// The station's one capture device: lists the devices, their formats and video inputs,
// builds, runs and tears down the capture graph of the chosen device, hands the newest
// frame to the image worker and switches the capture card's input.
//
// Threads: every operation runs on the window thread (the thread that created the
// object, whose event loop also carries the news of a device that fails while running),
// except the CaptureSource operations IsRunning, GrabFrame, RouteVideoInput and
// ListVideoInputs without a list, which the image worker calls on its own thread.
// GrabFrame and TearDown are kept apart by one short mutex around the graph reference:
// the worker takes its own reference and pulls outside the mutex; TearDown takes the
// graph out under the mutex and stops it after letting go, so no state change ever
// waits with the mutex held. Only window-thread operations show messages.
//
// A graph that fails while running (a camera unplugged or reset, or one that delivers
// no frame for the stall limit) is torn down on the window thread, which then hands the
// device's error text to the failure handler and shows it. A capture card that cannot
// switch its input while it captures is said once per device chosen. Pictures the graph
// drops as damaged are told to the dropped-pictures handler at once and then at most
// once a minute (dropped_pictures.h).

#include "ostrevo/base/capture_source.h"
#include "ostrevo/capture/device/capture_device.h"
#include "ostrevo/capture/device/format_text.h"
#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/graph/capture_pipeline.h"
#include "ostrevo/capture/samples/dropped_pictures.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ChoiceList;
class PreviewSink;
class QTimer;
class UserMessages;

class CDXVideo final : public CaptureSource {
public:
    // The device list takes its network cameras from the settings store at storePath
    // (none without one).
    explicit CDXVideo(UserMessages& messages, std::string storePath = {});
    ~CDXVideo() override;
    CDXVideo(const CDXVideo&) = delete;
    CDXVideo& operator=(const CDXVideo&) = delete;

    // Readies the media library; tells the person when it cannot be had.
    void Prepare();

    // Device catalog.
    // Fills the list with the device names, the network cameras read afresh from the
    // store; the number added, or -1 (no list, or no device at all: the list is then left
    // as it was).
    int ListDevices(ChoiceList* list);
    struct FoundDevice {
        DeviceCatalog::Device device; // null when no readable device stands there
        bool enumerationAvailable = false;
    };
    FoundDevice FindDevice(int deviceIndex);
    // The position of the device with this identity, or -1 (see DeviceCatalog).
    int FindDeviceByIdentity(const DeviceIdentity& identity) { return catalog_.FindByIdentity(identity); }
    const std::string& StorePath() const { return catalog_.StorePath(); }
    // The device list itself, for listing it again and for adding devices to it.
    DeviceCatalog& Catalog() { return catalog_; }
    // Lists the format texts of a device (each once), preselecting "320x240 24 bit" or the
    // nearest rule's choice; the number of accepted formats seen, or -1. Without any
    // device enumeration the running graph's device is listed instead. A network camera
    // has a format only once its stream was read (stream_format_reading.h); -1 before.
    int ListFormats(int deviceIndex, ChoiceList* list);
    // Lists the running graph's video inputs as "<pin>: <connector>"; the count, or -1.
    int ListVideoInputs(ChoiceList* list);
    int ListVideoInputs() override { return ListVideoInputs(nullptr); }

    // Capture graph. Both return 0 on success, otherwise non-zero after one message (the
    // failing step's text, followed by the device's own error when it gave one).
    // The preview may be null (no preview is made); otherwise it must stay valid until
    // the graph is torn down (TearDown, a later build, or this object's destruction).
    // Success waits for the first sample, or a device error, for at most 3 s; a network
    // camera's is not waited for: its stream gives the format (its size until the first
    // picture comes from the format text), and its failure arrives as news, as one
    // while running does.
    int Initialize(int deviceIndex, PreviewSink* preview, const std::string& formatText);
    int BuildGraph(int deviceIndex, PreviewSink* preview, int width, int height, int bitCount);
    // Starts a device again after it failed, as Initialize does but without a message:
    // 0 on success, otherwise non-zero with the reason (the device's own error text when
    // it gave one, else the failing step's text).
    int Restart(int deviceIndex, PreviewSink* preview, const std::string& formatText, std::string& reason);
    // Called on the window thread with the device's error text once a graph that failed
    // while running has been torn down; the error is then shown ("Video Failed"), unless
    // an earlier one is still on screen. Never called for a build that failed, nor after
    // TearDown.
    using FailureHandler = std::function<void(const std::string& deviceError)>;
    void SetFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }
    // Called on the window thread once the running graph's device delivered its first
    // picture (a network camera's start does not wait for it). Never for a graph torn
    // down or failed by then.
    using FirstPictureHandler = std::function<void()>;
    void SetFirstPictureHandler(FirstPictureHandler handler) { firstPictureHandler_ = std::move(handler); }
    // Called on the window thread with the report of the pictures the running graph
    // dropped as damaged ("Damaged pictures dropped: <n> (<why the last one was>)").
    using DroppedPicturesHandler = std::function<void(const std::string& report)>;
    void SetDroppedPicturesHandler(DroppedPicturesHandler handler) { droppedPicturesHandler_ = std::move(handler); }
    // A running graph whose device delivers no frame for this long counts as failed.
    // 10 s unless set; takes effect at the next build.
    void SetStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    // Stops and releases the graph; the object is idle afterwards. May be repeated.
    void TearDown();
    bool IsRunning() const override;
    std::optional<FrameBuffer> GrabFrame() override;
    std::optional<FrameBuffer> GrabFrameToMeasure() override;
    std::optional<FrameBuffer> GrabFrameToShow(PictureArea pane) override;
    // Counts the graphs built that ran: every start, restarts included.
    uint64_t StartCount() const override { return starts_.load(); }
    bool GetCurrentFormat(BitmapInfoHeader& header) const;
    // The size of the running graph's first picture; 0 x 0 before it or without a graph.
    PictureSize FirstPictureSize() const;

    // Input multiplexer: -1 no running graph (none built, torn down, failed, gone, or
    // stopping while this runs), 0 no crossbar or a card that cannot switch while it
    // captures, 1 route requested.
    int RouteVideoInput(int videoInputIndex) override;

private:
    // The graph while it runs and has not failed (a failed device's last sample is no
    // new frame); null otherwise.
    std::shared_ptr<CapturePipeline> RunningGraph() const;

    struct BuildOutcome {
        int result = 0;
        const char* failedStep = nullptr; // the step's failure text
        std::string deviceError;          // what the device said, when it said anything
    };
    BuildOutcome Build(int deviceIndex, PreviewSink* preview, int width, int height, int bitCount);
    static BuildOutcome FailBuild(std::shared_ptr<CapturePipeline>& graph, int result, const char* step);
    std::shared_ptr<CapturePipeline> CurrentGraph() const;
    void OnDeviceFailed(uint64_t generation);
    void OnFirstPicture(uint64_t generation);
    void CheckDeliveries();
    void ShowFailure(const std::string& deviceError);

    // Receives, on the window thread, the news of a graph that failed while running.
    // The destructor tears the graph down (no streaming thread is left to send news)
    // and then drops it, which discards news still queued.
    std::unique_ptr<QObject> windowContext_;
    UserMessages& messages_;
    DeviceCatalog catalog_;
    FailureHandler failureHandler_;
    FirstPictureHandler firstPictureHandler_;
    DroppedPicturesHandler droppedPicturesHandler_;

    mutable std::mutex graphMutex_;
    // Set from a complete build to its tear-down; the image worker holds its own
    // reference while it grabs or routes.
    std::shared_ptr<CapturePipeline> graph_;
    bool running_ = false;
    std::atomic<uint64_t> starts_{0};

    // Window thread only: which build a failure report belongs to, and the device of
    // the last build.
    uint64_t generation_ = 0;
    int builtDevice_ = -1;
    // Watches the running graph's deliveries; window thread.
    std::unique_ptr<QTimer> watchdog_;
    std::chrono::milliseconds stallLimit_{10000};
    DroppedPicturesReport droppedReport_;
    // Window thread: a failure's message is on screen (its box waits for the person).
    bool showingFailure_ = false;
    // Set once the device chosen was found unable to switch inputs while capturing.
    std::atomic<bool> cannotSwitchSaid_{false};
};
