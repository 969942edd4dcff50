#pragma once
// The device-setup part of the station: the device, format and input lists, the status
// text, and the commands that start and stop the capture device. The device-setup
// dialog presents it; without windows the station drives it directly. Window thread
// only; the image worker reaches the capture device itself, not this object.
//
// A device that fails while running stays on: the status text shows the failure, and
// the same device, format and input are started again when the restarter
// (device_restarter.h) says: 1 s after the first failure, then at doubling delays up to
// 30 s until frames flow again, or until the user starts or stops the video.
//
// A device that has an identity (device_identity.h) is also watched: when it leaves the
// device list (unplugged) its video stops, the status text says "Camera disconnected"
// and no restart is tried until it is back; when it is back, at whatever position, it
// is started again in its format and input, and the settings keep its new position.
//
// A network camera is restarted the same way when its stream drops, stalls or cannot be
// reached, also when it cannot be reached as it is started; meanwhile the status text
// says "Reconnecting…" with the camera's name and address (without its password), and
// no message box is shown for a drop. Its start never waits for its stream: it says
// "Connecting…" (started again, "Reconnecting…") until the stream gives a picture, then
// runs in the size of that picture; a stream that fails is news, as a drop is.
//
// Pictures the running device sends damaged, or not of its stream's size, are dropped
// by the capture graph; the status text reports them ("Damaged pictures dropped: …") at
// once and then at most once a minute, and so does a station without windows on its
// error stream.
//
// A network camera's format is read from its stream on a thread of its own, the first
// time it is listed in this process: meanwhile the format list shows "Reading the
// stream…", disabled, and Initialize starts it in the stored format's size. The answer
// fills the list if that camera is still the one selected; a stream that cannot be read
// leaves its problem in the list instead. A newer listing, StopRestarting and the
// destructor abandon a reading without waiting for its stream.

#include "common/user_messages.h"
#include "ostrevo/capture/device/device_identity.h"
#include "ostrevo/capture/device_watch.h"
#include "ostrevo/capture/dx_video.h"
#include "ostrevo/capture/network/stream_format_reading.h"
#include "ostrevo/capture/v4l2/video_node_access.h"
#include "ostrevo/pipeline/input_pin_choice.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/shell/choice_list_model.h"
#include "ostrevo/shell/device_restarter.h"
#include "ostrevo/workers/station_display.h"
#include "ostrevo/workers/worker_thread.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class PreviewSink;

class DeviceSetup {
public:
    // Called with the layout code 1 and the video size when a started video should size
    // the main window: at a start the user asked for without multiplexing, never at a
    // restart after a failure.
    using LayoutRequest = std::function<void(int layoutCode, int width, int height)>;
    // Called after the lists, their selections, the status text or the video state
    // changed, whether the user, a failure or a restart changed them; window thread.
    using ChangeListener = std::function<void()>;

    // Makes the timer of the restarts, which runs the step given when it runs out.
    using RestartTimerFactory = std::function<std::unique_ptr<WorkerTimer>(std::function<void()> step)>;

    // Without a factory the restarts run on a timer of the window thread.
    DeviceSetup(CDXVideo& capture, StationSettings& settings, StationDisplay& display, InputPinChoice& inputPin,
                UserMessages& messages, const RestartTimerFactory& restartTimer = {});
    ~DeviceSetup();
    DeviceSetup(const DeviceSetup&) = delete;
    DeviceSetup& operator=(const DeviceSetup&) = delete;

    void SetWorkers(WorkerThread* imageWorker, WorkerThread* archiveWorker);
    void SetLayoutRequest(LayoutRequest request) { layoutRequest_ = std::move(request); }
    void SetPreviewSink(PreviewSink* preview) { preview_ = preview; }
    void SetChangeListener(ChangeListener listener) { changeListener_ = std::move(listener); }
    // Where the video device nodes are looked for when no device stands at a position.
    void SetVideoNodeScan(VideoNodeScan scan) { videoNodes_ = std::move(scan); }

    // Prepares the capture device, lists the devices and the first device's formats,
    // disables the input list and starts watching the devices; the video is idle.
    void Initialize();
    // Starts the video of a device in a format, then routes an input (-1: none); true
    // when the video runs. A failure has shown its message, changes no setting and ends
    // any restart of a failed device; a graph that a refused format text left running
    // keeps running. When no device stands at the position because the video device
    // nodes all refuse this user, a second message names the group to join.
    bool InitializeDevice(int deviceIndex, const std::string& formatText, int inputIndex);
    // "&Initialize": the selected device in the selected format, routing no input;
    // nothing without a selected device.
    void InitializeSelected();
    // "&UnInitialize": stops the video, and any restart of a failed device.
    void UnInitialize();
    // Whether the video is on as the user chose it: running, or failed on its own and
    // being started again. What the settings store keeps as VideoOn.
    bool VideoOn() const { return videoOn_; }
    // Whether a failed device waits for its next start.
    bool Restarting() const { return restarter_.Pending(); }
    // Whether the video waits for its unplugged device to come back.
    bool Disconnected() const { return restarter_.WaitsForDevice(); }
    // Gives up restarting a failed device, waiting for an unplugged one and reading a
    // network camera's format (the station is closing); VideoOn stays.
    void StopRestarting();
    // A new selection in the device list (its formats are listed) or the input list
    // (handed to the image worker and routed; stored as InputPin unless the running
    // device has no crossbar, so a choice made while the video is off is kept for the
    // next start).
    void SelectDevice(int position);
    void SelectInput(int position);
    // A new selection in the format list: the format "&Initialize" starts.
    void SelectFormat(int position);
    // Lists the devices again after the list of network cameras changed.
    void ListDevicesAgain();
    // The identity of the device the video is on (running, restarting or waited for),
    // empty while the video is off.
    DeviceIdentity VideoIdentity() const { return videoOn_ ? identity_ : DeviceIdentity{}; }
    // The name the device list shows for the device the video is on; empty while it is off.
    std::string VideoDeviceName() const { return videoOn_ ? deviceName_ : std::string(); }

    const ChoiceListModel& Devices() const { return devices_; }
    const ChoiceListModel& Formats() const { return formats_; }
    const ChoiceListModel& Inputs() const { return inputs_; }
    const std::string& StatusText() const { return status_; }
    // The device list and the store its network cameras are kept in.
    CDXVideo& Capture() { return capture_; }

private:
    // The steps after a successful start: inputs listed and routed, settings, layout,
    // status, workers told.
    void Started(int deviceIndex, const std::string& formatText, int inputIndex, bool sizeWindow);
    // The video's device (by position and identity) and format, its input reset; the
    // caller holds the settings' lock.
    void StoreVideoDevice(int deviceIndex, const std::string& formatText);
    // Fills the format list with a device's formats, or starts reading a network
    // camera's.
    void ListFormats(int position);
    void ShowStreamFormat(const std::string& camera, const StreamFormat& format);
    // The format list holds a network camera's one format, learnt from its stream.
    void ListStreamType(const MediaType& type);
    // The format text "&Initialize" starts the selected device in.
    std::string FormatToStart() const;
    void ShowRunning();
    void OnFirstPicture();
    void OnDeviceFailed(const std::string& deviceError);
    void OnDevicesChanged();
    // The video's device is no longer listed: stop and wait for it.
    void Disconnect();
    // The network camera could not be started: keep its settings and try again.
    void KeepReconnecting(int deviceIndex, const std::string& formatText, const CaptureDevice& device);
    // The position of the video's device now: found by its identity, or the one it was
    // started at when it has none; -1 when it is not listed.
    int CurrentDevicePosition() const;
    void ScheduleRestart(const std::string& reason);
    void OnRestartDue();
    // Starts the video's device at its current position without a message; false (with
    // the reason) when it does not start.
    bool StartAgain(int deviceIndex, std::string& reason);
    void SetStatus(const std::string& text);
    void PostReloadToWorkers();
    void SyncInputChoice();
    void NotifyChanged();

    CDXVideo& capture_;
    StationSettings& settings_;
    StationDisplay& display_;
    InputPinChoice& inputPin_;
    UserMessages& messages_;
    WorkerThread* imageWorker_ = nullptr;
    WorkerThread* archiveWorker_ = nullptr;
    PreviewSink* preview_ = nullptr;
    LayoutRequest layoutRequest_;
    ChangeListener changeListener_;

    ChoiceListModel devices_{false};
    ChoiceListModel formats_{true};
    ChoiceListModel inputs_{true};
    std::string status_;

    bool videoOn_ = false;
    // The device and format that run, kept for a restart after a failure.
    int deviceIndex_ = 0;
    DeviceIdentity identity_;
    bool networkCamera_ = false;
    std::string deviceName_; // as the device list shows it
    std::string formatText_;
    std::unique_ptr<WorkerTimer> restartTimer_;
    DeviceRestarter restarter_;
    VideoNodeScan videoNodes_;
    std::unique_ptr<DeviceWatch> watch_;

    // Receives the answers of format readings; outlives them.
    QObject windowContext_;
    std::unique_ptr<StreamFormatReading> formatReading_;
    std::string readCamera_; // the device list's name of the camera read
    // The format list shows a network camera whose stream has not given its format.
    bool formatAwaitsStream_ = false;
};
