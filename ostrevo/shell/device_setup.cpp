#include "ostrevo/shell/device_setup.h"

#include "common/text_format.h"
#include "ostrevo/workers/worker_messages.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kIdleStatus = "Video UnInitialized";
constexpr std::chrono::seconds kFirstRestartDelay{1};
constexpr std::chrono::seconds kLongestRestartDelay{30};

} // namespace

DeviceSetup::DeviceSetup(CDXVideo& capture, StationSettings& settings, StationDisplay& display, InputPinChoice& inputPin)
    : capture_(capture), settings_(settings), display_(display), inputPin_(inputPin)
{
    capture_.SetFailureHandler([this](const std::string& deviceError) { OnDeviceFailed(deviceError); });
    restartTimer_.setSingleShot(true);
    QObject::connect(&restartTimer_, &QTimer::timeout, [this] { Restart(); });
}

DeviceSetup::~DeviceSetup()
{
    capture_.SetFailureHandler(nullptr);
}

void DeviceSetup::SetWorkers(WorkerThread* imageWorker, WorkerThread* archiveWorker)
{
    imageWorker_ = imageWorker;
    archiveWorker_ = archiveWorker;
}

void DeviceSetup::Initialize()
{
    capture_.Prepare();
    capture_.ListDevices(&devices_);
    capture_.ListFormats(0, &formats_);
    inputs_.SetEnabled(false);
    display_.EnableControl(ControlId::kInputPinList, false);
    SetStatus(kIdleStatus);
}

bool DeviceSetup::InitializeDevice(int deviceIndex, const std::string& formatText, int inputIndex)
{
    devices_.Select(deviceIndex);
    if (const int selected = devices_.Selected(); selected >= 0)
        capture_.ListFormats(selected, &formats_);
    formats_.SelectPrefix(formatText);
    SetStatus(kIdleStatus);
    restartTimer_.stop();

    if (capture_.Initialize(deviceIndex, preview_, formatText) != 0) {
        // A refused format text leaves a running graph running.
        videoOn_ = capture_.IsRunning();
        return false;
    }
    Started(deviceIndex, formatText, inputIndex, true);
    return true;
}

void DeviceSetup::Started(int deviceIndex, const std::string& formatText, int inputIndex, bool sizeWindow)
{
    videoOn_ = true;
    deviceIndex_ = deviceIndex;
    formatText_ = formatText;

    const int inputCount = capture_.ListVideoInputs(&inputs_);
    bool multiplexing = false;
    if (const auto lock = settings_.Lock()) {
        // A device without several inputs cannot multiplex, whatever was stored.
        if (inputCount < 1)
            settings_.EnableMux = 0;
        multiplexing = settings_.EnableMux != 0;
        settings_.Device = deviceIndex;
        settings_.InputPin = 0;
        settings_.VideoFormat = formatText;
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

    SetStatus(StringPrintf("Decompressed Video Running at %dx%d %dbit", header.biWidth, header.biHeight,
                           header.biBitCount));
    PostReloadToWorkers();
}

void DeviceSetup::InitializeSelected()
{
    const int device = devices_.Selected();
    if (device < 0)
        return;
    InitializeDevice(device, formats_.SelectedText(), -1);
}

void DeviceSetup::UnInitialize()
{
    restartTimer_.stop();
    videoOn_ = false;
    capture_.TearDown();
    SetStatus(kIdleStatus);
    PostReloadToWorkers();
}

void DeviceSetup::SelectDevice(int position)
{
    devices_.Select(position);
    if (const int selected = devices_.Selected(); selected >= 0)
        capture_.ListFormats(selected, &formats_);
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

void DeviceSetup::OnDeviceFailed(const std::string& deviceError)
{
    restartDelay_ = kFirstRestartDelay;
    ScheduleRestart(deviceError);
    // The image worker finds the device idle and waits; the archive worker goes on.
    PostReloadToWorkers();
}

void DeviceSetup::ScheduleRestart(const std::string& reason)
{
    SetStatus("Video Failed: " + reason + "; retrying in " + std::to_string(restartDelay_.count()) + " s");
    restartTimer_.start(restartDelay_);
}

void DeviceSetup::Restart()
{
    int inputIndex = 0;
    if (const auto lock = settings_.Lock())
        inputIndex = settings_.InputPin;
    std::string reason;
    if (capture_.Restart(deviceIndex_, preview_, formatText_, reason) != 0) {
        restartDelay_ = std::min(restartDelay_ * 2, kLongestRestartDelay);
        ScheduleRestart(reason);
        return;
    }
    // The window keeps the layout the person may have changed since the first start.
    Started(deviceIndex_, formatText_, inputIndex, false);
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
