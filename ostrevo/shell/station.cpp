/*
 * Carries the station from start to exit on the window thread. Start makes the workers, then
 * LoadWhenStoreFree repeats until the settings store can be read; only then are the workers
 * resumed and the stored video started. RequestExit stops the workers on a thread of its own and
 * queues Close back to the window thread, which leads to FinalSave and the finished callback. The
 * workers share settings_, whose values are copied here under its lock, and no settings are saved
 * before they have been loaded.
 */
#include "ostrevo/shell/station.h"

#include "ostrevo/capture/device_catalog.h"
#include "ostrevo/pipeline/leftover_temp_files.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/shell/camera_number_lock.h"
#include "ostrevo/shell/command_line.h"
#include "ostrevo/workers/worker_messages.h"

#include <QMetaObject>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

constexpr int32_t kMotionMeterMax = 128;
constexpr int32_t kArchiveMeterMax = 100;
constexpr std::chrono::milliseconds kStoreRetry{1000};
constexpr std::chrono::milliseconds kFinalSaveRetry{250};
constexpr const char* kStoreCaption = "Settings Store";

} // namespace

Station::Station(int cameraNumber, const std::string& registryPath, StationDisplay& display, UserMessages& messages,
                 Finished finished)
    : cameraNumber_(cameraNumber),
      display_(display),
      messages_(messages),
      finished_(std::move(finished)),
      store_(registryPath),
      views_(display),
      capture_(messages, registryPath),
      deviceSetup_(capture_, settings_, display, inputPin_, messages),
      alarms_(settings_.Stats,
              [this] { return StationAlarms::DeviceState{deviceSetup_.VideoOn(), deviceSetup_.VideoDeviceName()}; }),
      remoteView_(registryPath, cameraNumber, views_, [this] { return capture_.IsRunning(); },
                  [this] { return alarms_.Snapshot(); },
                  [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); })
{
    settings_.CameraNumber = cameraNumber;
    deviceSetup_.SetLayoutRequest([this](int code, int width, int height) { ApplyLayout(code, width, height); });
}

Station::~Station()
{
    // Destroying a std::thread that is still joinable ends the process, and this one uses members
    // of the station until it returns.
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

    // Each slot's control is the base id plus the slot number, so the ids of a meter must be
    // consecutive for kSlotCount slots.
    for (int s = 0; s < kSlotCount; ++s) {
        display_.SetMeterRange(ControlId::kMotionMeter + s, 0, kMotionMeterMax);
        display_.SetText(ControlId::kMotionMeter + s, " ");
        display_.SetMeterRange(ControlId::kArchiveMeter + s, 0, kArchiveMeterMax);
        display_.SetText(ControlId::kArchiveMeter + s, " ");
    }

    // Both workers are made before the settings are loaded, but FinishStart resumes them, which
    // happens only after the load.
    archiveWorker_ = std::make_unique<CArchiveThread>(settings_, display_, registry_, store_.FilePath());
    imageWorker_ = std::make_unique<CImageThread>(
        registry_, CImageThread::Dependencies{settings_, capture_, views_, display_, inputPin_, &alarms_.Monitor()});
    deviceSetup_.Initialize();
    deviceSetup_.SetWorkers(imageWorker_.get(), archiveWorker_.get());
    LoadWhenStoreFree();
}

void Station::LoadWhenStoreFree()
{
    // A retry armed earlier can still fire after an exit was requested; it must not start the
    // station then.
    if (exitRequested_)
        return;
    const CRegistryStore::Status status = store_.OpenStatus();
    StationPersistentState loaded;
    if (status != CRegistryStore::Status::Busy)
        loaded = LoadSettings(store_, settings_, camView_);
    // The store can be free when its status is asked and taken by the time it is read, so the load
    // reports busy as well.
    if (status == CRegistryStore::Status::Busy || loaded.StoreWasBusy) {
        // The retry is armed before the person is told: a box waiting for OK (nobody may
        // be there, the station started hidden at boot) never holds the start back.
        QTimer::singleShot(kStoreRetry, &windowContext_, [this] { LoadWhenStoreFree(); });
        // The retries come once a second; the flag keeps a store that stays locked from raising a
        // new box each time.
        if (!toldStoreBusy_) {
            toldStoreBusy_ = true;
            messages_.Show("The settings store " + store_.FilePath()
                               + " is locked by another program. The station starts once it can read it.",
                           kStoreCaption, MessageIcon::Warning);
        }
        return;
    }
    // What is wrong with the store is shown once the start is done: its box waits for a
    // person, and the station records without one.
    QTimer::singleShot(0, &windowContext_, [this, status] { ReportStore(status); });
    // Until this is set SaveSettings refuses, so an exit during the wait for the store cannot
    // write defaults over the stored settings.
    settingsLoaded_ = true;
    storeTakesWrites_ = status == CRegistryStore::Status::Writable;
    // The workers run before the device starts: a device that fails shows its box, and
    // archiving and pruning do not wait for OK.
    FinishStart();

    // The window learns the stored layout here; it has no other way to know it.
    ApplyLayout(loaded.CamView, 0, 0);
    if (loaded.VideoOn != 0) {
        int device = 0;
        DeviceIdentity identity;
        int inputPin = 0;
        std::string format;
        // The values are copied so that the lock ends with this block and is not held while the
        // device starts, which can show a message box.
        if (const auto lock = settings_.Lock()) {
            device = settings_.Device;
            identity = {settings_.DevicePath, settings_.DeviceBusInfo, settings_.DeviceSerial};
            format = settings_.VideoFormat;
            inputPin = settings_.InputPin;
        }
        // Other devices plugged in or a media server started since the last run move
        // the stored device in the list; its identity still finds it.
        if (const int found = capture_.FindDeviceByIdentity(identity); found >= 0)
            device = found;
        deviceSetup_.InitializeDevice(device, format, inputPin);
    }
}

void Station::ReportStore(CRegistryStore::Status status)
{
    const std::string file = "The settings store " + store_.FilePath();
    switch (status) {
    case CRegistryStore::Status::Writable:
    case CRegistryStore::Status::Busy:
    case CRegistryStore::Status::Missing:
        return;
    case CRegistryStore::Status::ReadOnly:
        messages_.Show(file + " can only be read (" + store_.OpenProblem()
                           + "). The station runs on the settings read from it and saves no changes.",
                       kStoreCaption, MessageIcon::Warning);
        return;
    case CRegistryStore::Status::NotAStore:
        messages_.Show(file + " is not a settings store (" + store_.OpenProblem()
                           + "). It is left untouched; the station runs on default settings and saves none.",
                       kStoreCaption, MessageIcon::Error);
        return;
    case CRegistryStore::Status::CannotOpen:
        messages_.Show(file + " cannot be used (" + store_.OpenProblem()
                           + "). The station runs on default settings and saves none.",
                       kStoreCaption, MessageIcon::Error);
        return;
    }
}

// Leftover files are removed while neither worker has been resumed, and the alarms get their
// settings before they start.
void Station::FinishStart()
{
    if (const auto lock = settings_.Lock())
        trayTip_ = StationTrayTip(settings_.CameraNumber);

    ApplyAlarmSettings();
    alarms_.Start();
    RemoveLeftoverTempFiles(settings_);
    archiveWorker_->Resume();
    imageWorker_->Resume();
    remoteView_.Load();
}

void Station::ApplyAlarmSettings()
{
    AlarmSettings alarms;
    // Copied under the lock and applied after it is released; when the lock is not obtained the
    // alarms keep the settings they have.
    if (const auto lock = settings_.Lock())
        alarms = settings_.Alarms;
    else
        return;
    alarms_.Apply(alarms, cameraNumber_);
}

void Station::ApplyLayout(int layoutCode, int width, int height)
{
    // Code 0 passes the call on to the display but keeps the remembered layout, which is the one
    // SaveSettings stores.
    if (layoutCode != 0)
        camView_ = layoutCode;
    display_.StationLayout(layoutCode, width, height);
}

void Station::RequestExit()
{
    // Only the first request goes on. A second would assign to a thread that is still joinable,
    // which ends the process.
    if (exitRequested_.exchange(true))
        return;
    shutdownThread_ = std::thread([this] {
        // Waiting for the workers here leaves the window thread free to run its event loop
        // meanwhile.
        const bool workersEnded = registry_.StopAll(workerWait_);
        // The queued call runs Close on the thread windowContext_ lives in, not on this one.
        QMetaObject::invokeMethod(&windowContext_, [this, workersEnded] { Close(workersEnded); }, Qt::QueuedConnection);
    });
}

bool Station::SaveSettings()
{
    // False means either that saving is not allowed or that it failed; FinalSave tests the two
    // flags itself to tell these apart.
    if (!settingsLoaded_ || !storeTakesWrites_)
        return false;
    StationPersistentState state;
    state.CamView = camView_;
    state.VideoOn = deviceSetup_.VideoOn() ? 1 : 0;
    // The leading :: reaches the free function, which the member of the same name hides.
    return ::SaveSettings(store_, settings_, state);
}

bool Station::SaveAndReloadSettings()
{
    // The alarms, the display and the workers are told of the settings even when the save failed;
    // the result only reports the save.
    const bool saved = SaveSettings();
    ApplyAlarmSettings();
    ApplyLayout(0, 0, 0);
    if (imageWorker_)
        imageWorker_->PostMessage(WorkerMessage::kReload);
    if (archiveWorker_)
        archiveWorker_->PostMessage(WorkerMessage::kReload);
    return saved;
}

void Station::Close(bool workersEnded)
{
    if (closed_)
        return;
    closed_ = true;
    remoteView_.Stop();
    // Ends pending restarts but leaves VideoOn as it is, so the final save still records a video
    // that was waiting to restart as on.
    deviceSetup_.StopRestarting();
    if (workersEnded) {
        capture_.TearDown();
    } else {
        // The capture device is not torn down here, as the worker that did not stop may still be
        // using it. The flag is set before the finished callback runs, so the callback can read
        // it.
        workersAbandoned_ = true;
        // Shown before the deadline is set, so the time a person takes to answer the box is not
        // taken from the window for the final save.
        messages_.Show("A worker did not stop in time. The station saves its settings and ends without it.",
                       "Exit", MessageIcon::Warning);
    }

    // Another writer may hold the store for a while (a second copy saving, an outside
    // tool); the workers have stopped, so waiting for it delays nothing but the end.
    finalSaveDeadline_ = std::chrono::steady_clock::now() + finalSaveWindow_;
    FinalSave();
}

// Tries the save and, while it fails before the deadline, arms a timer to try again, leaving the
// event loop running between tries. With a window of 1 s, say, it would try at about 0, 250, 500
// and 750 ms, and the first failure at or after the deadline shows the message and gives exit code
// 1.
void Station::FinalSave()
{
    int exitCode = 0;
    // A station that may not save, such as one on a read-only store, skips the retries and
    // finishes at once with exit code 0.
    if (settingsLoaded_ && storeTakesWrites_ && !SaveSettings()) {
        if (std::chrono::steady_clock::now() < finalSaveDeadline_) {
            QTimer::singleShot(kFinalSaveRetry, &windowContext_, [this] { FinalSave(); });
            return;
        }
        messages_.Show("The settings could not be saved to " + store_.FilePath() + ".", kStoreCaption,
                       MessageIcon::Error);
        exitCode = 1;
    }
    if (finished_)
        finished_(exitCode);
}
