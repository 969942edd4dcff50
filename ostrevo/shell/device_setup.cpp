#include "ostrevo/shell/device_setup.h"

#include "ostrevo/workers/worker_messages.h"

#include <cstdio>

namespace {

constexpr const char* kIdleStatus = "Video UnInitialized";

} // namespace

DeviceSetup::DeviceSetup(CDXVideo& capture, StationSettings& settings, StationDisplay& display, InputPinChoice& inputPin)
    : capture_(capture), settings_(settings), display_(display), inputPin_(inputPin)
{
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

    if (capture_.Initialize(deviceIndex, preview_, formatText) != 0)
        return false;

    const int inputCount = capture_.ListVideoInputs(&inputs_);
    bool multiplexing = false;
    if (auto lock = settings_.Lock(); lock.owns_lock()) {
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
        if (auto lock = settings_.Lock(); lock.owns_lock())
            settings_.InputPin = inputIndex;
        inputs_.Select(inputIndex);
    }
    display_.EnableControl(ControlId::kInputPinList, inputs_.Enabled());
    SyncInputChoice();

    BitmapInfoHeader header;
    capture_.GetCurrentFormat(header);
    if (!multiplexing && layoutRequest_)
        layoutRequest_(1, header.biWidth, header.biHeight);

    char status[128];
    std::snprintf(status, sizeof status, "Decompressed Video Running at %dx%d %dbit", header.biWidth, header.biHeight,
                  header.biBitCount);
    SetStatus(status);
    PostReloadToWorkers();
    return true;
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
    capture_.TearDown();
    SetStatus(kIdleStatus);
    PostReloadToWorkers();
}

void DeviceSetup::SelectDevice(int position)
{
    devices_.Select(position);
    if (const int selected = devices_.Selected(); selected >= 0)
        capture_.ListFormats(selected, &formats_);
}

void DeviceSetup::SelectInput(int position)
{
    inputs_.Select(position);
    SyncInputChoice();
    const int selected = inputs_.Selected();
    if (selected >= 0 && capture_.RouteVideoInput(selected) != 0) {
        if (auto lock = settings_.Lock(); lock.owns_lock())
            settings_.InputPin = selected;
    }
}

void DeviceSetup::SetStatus(const std::string& text)
{
    status_ = text;
    display_.SetText(ControlId::kDeviceStatusText, text);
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
