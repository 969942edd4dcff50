#include "ostrevo/shell/station.h"

#include "ostrevo/pipeline/leftover_temp_files.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/shell/camera_number_lock.h"
#include "ostrevo/shell/command_line.h"

#include <QMetaObject>

namespace {

constexpr int32_t kMotionMeterMax = 128;
constexpr int32_t kArchiveMeterMax = 100;

} // namespace

Station::Station(int cameraNumber, const std::string& registryPath, StationDisplay& display, UserMessages& messages,
                 Finished finished)
    : cameraNumber_(cameraNumber),
      display_(display),
      finished_(std::move(finished)),
      store_(registryPath),
      views_(display),
      capture_(messages),
      deviceSetup_(capture_, settings_, display, inputPin_)
{
    settings_.CameraNumber = cameraNumber;
    deviceSetup_.SetLayoutRequest([this](int code, int width, int height) { ApplyLayout(code, width, height); });
}

Station::~Station()
{
    if (shutdownThread_.joinable())
        shutdownThread_.join();
    // The workers end before the device and the settings they use go away.
    imageWorker_.reset();
    archiveWorker_.reset();
    capture_.TearDown();
}

std::string Station::WindowTitle() const
{
    return StationWindowTitle(cameraNumber_);
}

void Station::Start(const std::string& commandLine)
{
    keepHidden_ = ReadStartHidden(commandLine);

    for (int s = 0; s < kSlotCount; ++s) {
        display_.SetMeterRange(ControlId::kMotionMeter + s, 0, kMotionMeterMax);
        display_.SetText(ControlId::kMotionMeter + s, " ");
        display_.SetMeterRange(ControlId::kArchiveMeter + s, 0, kArchiveMeterMax);
        display_.SetText(ControlId::kArchiveMeter + s, " ");
    }

    archiveWorker_ = std::make_unique<CArchiveThread>(settings_, display_, registry_);
    imageWorker_ = std::make_unique<CImageThread>(
        CImageThread::Parts{settings_, capture_, views_, display_, registry_, inputPin_});
    deviceSetup_.Initialize();
    deviceSetup_.SetWorkers(imageWorker_.get(), archiveWorker_.get());

    const StationPersistentState loaded = LoadSettings(store_, settings_, camView_);
    camView_ = loaded.CamView;
    ApplyLayout(0, 0, 0);
    if (loaded.VideoOn != 0) {
        int device = 0;
        int inputPin = 0;
        std::string format;
        if (auto lock = settings_.Lock(); lock.owns_lock()) {
            device = settings_.Device;
            format = settings_.VideoFormat;
            inputPin = settings_.InputPin;
        }
        deviceSetup_.InitializeDevice(device, format, inputPin);
    }

    if (auto lock = settings_.Lock(); lock.owns_lock())
        trayTip_ = StationTrayTip(settings_.CameraNumber);

    RemoveLeftoverTempFiles(settings_);
    archiveWorker_->Resume();
    imageWorker_->Resume();
}

void Station::ApplyLayout(int layoutCode, int width, int height)
{
    if (layoutCode != 0)
        camView_ = layoutCode;
    display_.StationLayout(layoutCode, width, height);
}

void Station::RequestExit()
{
    if (exitRequested_.exchange(true))
        return;
    shutdownThread_ = std::thread([this] {
        registry_.StopAll();
        QMetaObject::invokeMethod(&windowContext_, [this] { Close(); }, Qt::QueuedConnection);
    });
}

bool Station::SaveSettings()
{
    StationPersistentState state;
    state.CamView = camView_;
    state.VideoOn = capture_.IsRunning() ? 1 : 0;
    return ::SaveSettings(store_, settings_, state);
}

void Station::Close()
{
    if (closed_)
        return;
    closed_ = true;
    SaveSettings();
    capture_.TearDown();
    if (finished_)
        finished_(0);
}
