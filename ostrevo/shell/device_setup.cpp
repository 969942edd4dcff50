#include "ostrevo/shell/device_setup.h"

#include "common/text_format.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/capture/format_listing.h"
#include "ostrevo/shell/window_thread_timer.h"
#include "ostrevo/workers/worker_messages.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kIdleStatus = "Video UnInitialized";
constexpr const char* kDisconnectedStatus = "Camera disconnected";
constexpr const char* kReconnectingStatus = "Reconnecting\u2026";
constexpr const char* kConnectingStatus = "Connecting\u2026";
constexpr const char* kReadingStream = "Reading the stream\u2026";

} // namespace

namespace {

std::unique_ptr<WorkerTimer> MakeRestartTimer(const DeviceSetup::RestartTimerFactory& factory,
                                              std::function<void()> step)
{
    if (factory)
        return factory(std::move(step));
    return std::make_unique<WindowThreadTimer>(std::move(step));
}

} // namespace

DeviceSetup::DeviceSetup(CDXVideo& capture, StationSettings& settings, StationDisplay& display, InputPinChoice& inputPin,
                         UserMessages& messages, const RestartTimerFactory& restartTimer)
    : capture_(capture), settings_(settings), display_(display), inputPin_(inputPin), messages_(messages),
      restartTimer_(MakeRestartTimer(restartTimer, [this] { OnRestartDue(); })), restarter_(*restartTimer_)
{
    capture_.SetFailureHandler([this](const std::string& deviceError) { OnDeviceFailed(deviceError); });
    capture_.SetFirstPictureHandler([this] { OnFirstPicture(); });
    capture_.SetDroppedPicturesHandler([this](const std::string& report) {
        SetStatus(report);
        messages_.Note(report);
    });
}

DeviceSetup::~DeviceSetup()
{
    watch_.reset();
    capture_.SetFailureHandler(nullptr);
    capture_.SetFirstPictureHandler(nullptr);
}

void DeviceSetup::SetWorkers(WorkerThread* imageWorker, WorkerThread* archiveWorker)
{
    imageWorker_ = imageWorker;
    archiveWorker_ = archiveWorker;
}

void DeviceSetup::Initialize()
{
    capture_.Prepare();
    // The watch keeps the providers' lists current, so it runs before the first listing.
    if (EnsureGstInitialized())
        watch_ = std::make_unique<DeviceWatch>([this] { OnDevicesChanged(); });
    capture_.ListDevices(&devices_);
    ListFormats(0);
    inputs_.SetEnabled(false);
    display_.EnableControl(ControlId::kInputPinList, false);
    SetStatus(kIdleStatus);
}

bool DeviceSetup::InitializeDevice(int deviceIndex, const std::string& formatText, int inputIndex)
{
    devices_.Select(deviceIndex);
    if (const int selected = devices_.Selected(); selected >= 0)
        ListFormats(selected);
    formats_.SelectPrefix(formatText);
    SetStatus(kIdleStatus);
    restarter_.Reset();

    if (const int result = capture_.Initialize(deviceIndex, preview_, formatText); result != 0) {
        const CDXVideo::FoundDevice found = capture_.FindDevice(deviceIndex);
        // A network camera that cannot be reached now (off, booting, its network down)
        // is waited for, as one that drops while running is.
        if (result < 0 && found.device && found.device->IsNetworkStream()) {
            KeepReconnecting(deviceIndex, formatText, *found.device);
            return false;
        }
        // A refused format text leaves a running graph running.
        videoOn_ = capture_.IsRunning();
        if (!found.device) {
            if (const std::optional<std::string> problem = VideoGroupProblem(videoNodes_))
                messages_.Show(*problem, "Init Failed", MessageIcon::Error);
        }
        return false;
    }
    Started(deviceIndex, formatText, inputIndex, true);
    return true;
}

void DeviceSetup::Started(int deviceIndex, const std::string& formatText, int inputIndex, bool sizeWindow)
{
    videoOn_ = true;
    restarter_.DeviceBack();
    deviceIndex_ = deviceIndex;
    formatText_ = formatText;
    const CDXVideo::FoundDevice found = capture_.FindDevice(deviceIndex);
    identity_ = found.device ? found.device->Identity() : DeviceIdentity{};
    networkCamera_ = found.device && found.device->IsNetworkStream();
    deviceName_ = found.device ? found.device->FriendlyName().value_or("") : "";

    const int inputCount = capture_.ListVideoInputs(&inputs_);
    bool multiplexing = false;
    if (const auto lock = settings_.Lock()) {
        // A device without several inputs cannot multiplex, whatever was stored.
        if (inputCount < 1)
            settings_.EnableMux = 0;
        multiplexing = settings_.EnableMux != 0;
        StoreVideoDevice(deviceIndex, formatText);
    }
    if (multiplexing) {
        inputs_.SetEnabled(false);
    } else if (inputIndex >= 0 && inputIndex < inputCount && capture_.RouteVideoInput(inputIndex) != 0) {
        if (const auto lock = settings_.Lock())
            settings_.InputPin = inputIndex;
        inputs_.Select(inputIndex);
    }
    display_.EnableControl(ControlId::kInputPinList, inputs_.Enabled());
    SyncInputChoice();

    BitmapInfoHeader header;
    capture_.GetCurrentFormat(header);
    if (!multiplexing && sizeWindow && layoutRequest_)
        layoutRequest_(1, header.biWidth, header.biHeight);

    // A network camera's start did not wait for its stream: until the stream gives a
    // picture it says "Connecting…", or, started again, keeps saying "Reconnecting…".
    if (!networkCamera_)
        ShowRunning();
    else if (sizeWindow)
        SetStatus(std::string(kConnectingStatus) + " " + deviceName_);
    PostReloadToWorkers();
}

void DeviceSetup::StoreVideoDevice(int deviceIndex, const std::string& formatText)
{
    settings_.Device = deviceIndex;
    settings_.DevicePath = identity_.path;
    settings_.DeviceBusInfo = identity_.busInfo;
    settings_.DeviceSerial = identity_.serial;
    settings_.InputPin = 0;
    settings_.VideoFormat = formatText;
}

void DeviceSetup::ShowRunning()
{
    BitmapInfoHeader header;
    capture_.GetCurrentFormat(header);
    // A network stream's pictures come in the size the camera chose.
    if (const PictureSize size = capture_.FirstPictureSize(); networkCamera_ && size.width > 0) {
        header.biWidth = size.width;
        header.biHeight = size.height;
    }
    SetStatus(StringPrintf("Decompressed Video Running at %dx%d %dbit", header.biWidth, header.biHeight,
                           header.biBitCount));
}

void DeviceSetup::OnFirstPicture()
{
    if (!videoOn_)
        return;
    restarter_.FramesFlow();
    if (!networkCamera_)
        return;
    ShowRunning();
    // A reading of the format that failed while the camera was out of reach left its
    // problem in the list: the running camera's pictures give the format now.
    const PictureSize size = capture_.FirstPictureSize();
    if (formatAwaitsStream_ && !formatReading_ && devices_.Selected() == deviceIndex_ && size.width > 0) {
        ListStreamType(AnyStreamType(size.width, size.height));
        NotifyChanged();
    }
}

void DeviceSetup::InitializeSelected()
{
    const int device = devices_.Selected();
    if (device < 0)
        return;
    InitializeDevice(device, FormatToStart(), -1);
}

std::string DeviceSetup::FormatToStart() const
{
    if (!formatAwaitsStream_)
        return formats_.SelectedText();
    // The stream gives the format; until its first picture the stored format's size
    // stands for it.
    std::string stored;
    if (const auto lock = settings_.Lock())
        stored = settings_.VideoFormat;
    const VideoFormat size = ParseFormat(stored).value_or(VideoFormat{});
    const MediaType type = AnyStreamType(size.width, size.height);
    return VideoFormatText(type.width, type.height, type.bitCount);
}

void DeviceSetup::ListFormats(int position)
{
    const CDXVideo::FoundDevice found = capture_.FindDevice(position);
    const auto* camera = dynamic_cast<const NetworkCamera*>(found.device.get());
    const std::string name = camera ? camera->FriendlyName().value_or("") : "";
    // A camera whose stream is being read already is not opened a second time.
    if (camera && formatReading_ && name == readCamera_)
        return;
    formatReading_.reset();
    formatAwaitsStream_ = false;
    if (!camera || camera->MediaTypes()) {
        capture_.ListFormats(position, &formats_);
        return;
    }
    formatAwaitsStream_ = true;
    readCamera_ = name;
    formats_.Clear();
    formats_.AddText(kReadingStream);
    formats_.Select(0);
    formats_.SetEnabled(false);
    formatReading_ = std::make_unique<StreamFormatReading>(
        *camera, windowContext_, [this, name](const StreamFormat& format) { ShowStreamFormat(name, format); });
}

void DeviceSetup::ShowStreamFormat(const std::string& camera, const StreamFormat& format)
{
    formatReading_.reset();
    if (devices_.SelectedText() != camera)
        return;
    if (format.type) {
        ListStreamType(*format.type);
    } else {
        formats_.Clear();
        formats_.AddText(format.problem);
        formats_.Select(0);
    }
    NotifyChanged();
}

void DeviceSetup::ListStreamType(const MediaType& type)
{
    formatAwaitsStream_ = false;
    formats_.Clear();
    FillFormatList({type}, &formats_);
    SelectPreferredFormat(formats_);
    formats_.SetEnabled(true);
}

void DeviceSetup::UnInitialize()
{
    restarter_.Reset();
    videoOn_ = false;
    capture_.TearDown();
    SetStatus(kIdleStatus);
    PostReloadToWorkers();
}

void DeviceSetup::ListDevicesAgain()
{
    OnDevicesChanged();
}

void DeviceSetup::SelectDevice(int position)
{
    devices_.Select(position);
    if (const int selected = devices_.Selected(); selected >= 0)
        ListFormats(selected);
    NotifyChanged();
}

void DeviceSetup::SelectFormat(int position)
{
    formats_.Select(position);
    NotifyChanged();
}

void DeviceSetup::SelectInput(int position)
{
    inputs_.Select(position);
    SyncInputChoice();
    const int selected = inputs_.Selected();
    if (selected >= 0 && capture_.RouteVideoInput(selected) != 0) {
        if (const auto lock = settings_.Lock())
            settings_.InputPin = selected;
    }
    NotifyChanged();
}

void DeviceSetup::StopRestarting()
{
    restarter_.Cancel();
    watch_.reset();
    formatReading_.reset();
}

void DeviceSetup::OnDeviceFailed(const std::string& deviceError)
{
    // An unplugged device fails before or after the news of its leaving; either way
    // nothing is started until it is back.
    capture_.Catalog().ListAgain();
    if (CurrentDevicePosition() < 0) {
        Disconnect();
        return;
    }
    ScheduleRestart(deviceError);
    // A network camera's status says only that it reconnects; why it dropped is noted.
    if (networkCamera_)
        messages_.Note(status_ + ": " + deviceError);
    // The image worker finds the device idle and waits; the archive worker goes on.
    PostReloadToWorkers();
}

void DeviceSetup::OnDevicesChanged()
{
    // The list's positions are the catalog's, which a device coming or going shifts; the
    // running device is looked up in the list just made.
    const std::string selected = devices_.SelectedText();
    const bool listed = capture_.ListDevices(&devices_) >= 0;
    const int position = videoOn_ ? CurrentDevicePosition() : -1;
    if (listed)
        devices_.Select(position >= 0 ? position : devices_.FindExact(selected));
    NotifyChanged();

    if (!videoOn_ || identity_.Empty())
        return;
    if (position < 0) {
        if (!restarter_.WaitsForDevice())
            Disconnect();
        return;
    }
    deviceIndex_ = position;
    if (!restarter_.WaitsForDevice()) {
        if (const auto lock = settings_.Lock())
            settings_.Device = position;
        return;
    }
    restarter_.DeviceBack();
    std::string reason;
    if (!StartAgain(position, reason))
        ScheduleRestart(reason);
}

void DeviceSetup::KeepReconnecting(int deviceIndex, const std::string& formatText, const CaptureDevice& device)
{
    videoOn_ = true;
    deviceIndex_ = deviceIndex;
    formatText_ = formatText;
    identity_ = device.Identity();
    networkCamera_ = true;
    deviceName_ = device.FriendlyName().value_or("");
    if (const auto lock = settings_.Lock()) {
        settings_.EnableMux = 0;
        StoreVideoDevice(deviceIndex, formatText);
    }
    ScheduleRestart({});
    PostReloadToWorkers();
}

void DeviceSetup::Disconnect()
{
    restarter_.DeviceLeft();
    capture_.TearDown();
    SetStatus(kDisconnectedStatus);
    // The image worker finds the device idle and waits; the archive worker goes on.
    PostReloadToWorkers();
}

int DeviceSetup::CurrentDevicePosition() const
{
    return identity_.Empty() ? deviceIndex_ : capture_.FindDeviceByIdentity(identity_);
}

void DeviceSetup::ScheduleRestart(const std::string& reason)
{
    const std::chrono::seconds delay = restarter_.Schedule();
    if (networkCamera_)
        SetStatus(std::string(kReconnectingStatus) + " " + deviceName_);
    else
        SetStatus("Video Failed: " + reason + "; retrying in " + std::to_string(delay.count()) + " s");
}

void DeviceSetup::OnRestartDue()
{
    restarter_.TimerRanOut();
    capture_.Catalog().ListAgain();
    const int position = CurrentDevicePosition();
    if (position < 0) {
        Disconnect();
        return;
    }
    std::string reason;
    if (!StartAgain(position, reason))
        ScheduleRestart(reason);
}

bool DeviceSetup::StartAgain(int deviceIndex, std::string& reason)
{
    int inputIndex = 0;
    if (const auto lock = settings_.Lock())
        inputIndex = settings_.InputPin;
    if (capture_.Restart(deviceIndex, preview_, formatText_, reason) != 0)
        return false;
    // The window keeps the layout the person may have changed since the first start.
    Started(deviceIndex, formatText_, inputIndex, false);
    return true;
}

void DeviceSetup::SetStatus(const std::string& text)
{
    status_ = text;
    display_.SetText(ControlId::kDeviceStatusText, text);
    // Every start, stop, failure and restart sets its status text after the lists.
    NotifyChanged();
}

void DeviceSetup::PostReloadToWorkers()
{
    if (imageWorker_)
        imageWorker_->PostMessage(WorkerMessage::kReload);
    if (archiveWorker_)
        archiveWorker_->PostMessage(WorkerMessage::kReload);
}

void DeviceSetup::SyncInputChoice()
{
    inputPin_.Select(inputs_.Selected());
}

void DeviceSetup::NotifyChanged()
{
    if (changeListener_)
        changeListener_();
}
