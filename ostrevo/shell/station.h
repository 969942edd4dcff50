#pragma once
// One station copy, without its windows: the settings and their store, the capture
// device and its setup, the slots' views, the two workers, the worker registry and the
// stop sequence. The windows hold a reference to it, present it and send it the user's
// commands; without windows the program runs it on its own. Created, started and
// stopped on the window thread.

#include "common/registry_store.h"
#include "common/user_messages.h"
#include "ostrevo/archive/archive_thread.h"
#include "ostrevo/capture/dx_video.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/image_thread.h"
#include "ostrevo/pipeline/input_pin_choice.h"
#include "ostrevo/remote/remote_view.h"
#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/shell/device_setup.h"
#include "ostrevo/shell/station_alarms.h"
#include "ostrevo/workers/station_display.h"
#include "ostrevo/workers/worker_registry.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class Station {
public:
    // Called on the window thread once the stop sequence has saved the settings and
    // stopped the device; the program then ends with the exit code.
    using Finished = std::function<void(int exitCode)>;

    Station(int cameraNumber, const std::string& registryPath, StationDisplay& display, UserMessages& messages,
            Finished finished);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The start-up sequence: command line, meters, workers created, device setup
    // prepared, settings loaded, workers resumed (archive worker first), then the stored
    // device restarted when it ran (found by its identity first and by its position when
    // that finds nothing). A store held locked by another program is waited for, on the
    // window thread's timer, before the settings are loaded; the person is told once. A
    // store that cannot be used is reported once, after the start, and the station runs
    // on what could be read, or on defaults. No box of the start holds the station back.
    void Start(const std::string& commandLine);
    // Whether the settings have been loaded (false while the store is waited for).
    bool SettingsLoaded() const { return settingsLoaded_; }

    // Exit (menu, tray, SIGINT, SIGTERM, SIGHUP): stops the workers on a thread of its
    // own, then, back on the window thread, stops the device, saves the settings and
    // finishes. A save that another writer blocks is retried for the final-save window;
    // if it never lands the person is told and the exit code is 1. A second request
    // while stopping does nothing.
    void RequestExit();
    bool IsStopping() const { return exitRequested_.load(); }
    // How long the final save is retried; 30 s unless changed before the exit.
    void SetFinalSaveWindow(std::chrono::milliseconds window) { finalSaveWindow_ = window; }
    // How long the stop sequence waits for each worker; 90 s unless changed before the exit.
    void SetWorkerWait(std::chrono::milliseconds wait) { workerWait_ = wait; }
    // Set when a worker did not end within its wait: the stop sequence saved the settings
    // without it and left the capture graph running, since the worker may still be in a
    // call that uses it. Such a station must not be destroyed while the worker is stuck;
    // the program ends the process instead.
    bool WorkersAbandoned() const { return workersAbandoned_; }

    // Saves every setting with whether the video is on (running, or restarting after the
    // device failed on its own); true when it landed. False
    // without trying while the settings are not loaded or the store takes no writes, so
    // a station never writes defaults over settings it could not read.
    bool SaveSettings();
    // After a dialog has stored an edit in the settings: saves every setting, has the
    // main window lay itself out again with its current view, and tells the image worker,
    // then the archive worker, to reload. True when the save landed.
    bool SaveAndReloadSettings();

    // The main window's layout: code 1, 4, 6 or 8 (0 keeps the current one) becomes the
    // CamView the settings keep, and the window lays itself out through the display's
    // StationLayout with the video size (0 keeps the current size).
    void ApplyLayout(int layoutCode, int width, int height);

    bool KeepHidden() const { return keepHidden_; }
    int CameraNumber() const { return cameraNumber_; }
    int CamView() const { return camView_; }
    std::string WindowTitle() const;
    std::string TrayTip() const { return trayTip_; }

    StationSettings& Settings() { return settings_; }
    // The settings store's file, for the settings every station copy shares.
    const std::string& StorePath() const { return store_.FilePath(); }
    CameraViews& Views() { return views_; }
    DeviceSetup& Device() { return deviceSetup_; }
    CDXVideo& Capture() { return capture_; }
    WorkerRegistry& Registry() { return registry_; }
    // The health alarms and the event command; their Snapshot() may be read from any
    // thread.
    StationAlarms& Alarms() { return alarms_; }
    // The remote view, started with the settings and stopped when the station stops.
    RemoteView& Remote() { return remoteView_; }

private:
    void LoadWhenStoreFree();
    void ReportStore(CRegistryStore::Status status);
    void FinishStart();
    // Hands the alarm settings to the alarms.
    void ApplyAlarmSettings();
    void Close(bool workersEnded);
    // Saves the settings, tried again from a timer while another writer holds the store
    // and the save window lasts, so the window thread never sleeps; then finishes.
    void FinalSave();

    const int cameraNumber_;
    StationDisplay& display_;
    UserMessages& messages_;
    Finished finished_;

    StationSettings settings_;
    CRegistryStore store_;
    WorkerRegistry registry_;
    CameraViews views_;
    InputPinChoice inputPin_;
    CDXVideo capture_;
    DeviceSetup deviceSetup_;
    // The image worker reports to its monitor: it outlives the workers.
    StationAlarms alarms_;
    RemoteView remoteView_;
    // Queued calls from the shutdown thread land on the window thread through it.
    QObject windowContext_;

    bool keepHidden_ = false;
    bool settingsLoaded_ = false;
    bool storeTakesWrites_ = false;
    bool toldStoreBusy_ = false;
    std::chrono::milliseconds finalSaveWindow_{std::chrono::seconds(30)};
    std::chrono::steady_clock::time_point finalSaveDeadline_;
    std::chrono::milliseconds workerWait_{WorkerRegistry::kWorkerWait};
    bool workersAbandoned_ = false;
    int camView_ = 1;
    std::string trayTip_;
    std::atomic<bool> exitRequested_{false};
    bool closed_ = false;
    std::thread shutdownThread_;

    // Declared last: destroyed first, so no worker outlives what it uses.
    std::unique_ptr<CArchiveThread> archiveWorker_;
    std::unique_ptr<CImageThread> imageWorker_;
};
