/*
 * Builds a station with its windows and joins them by callbacks. The constructor makes the tray,
 * the options launcher and then the main window, whose hooks lead back to the first two. Tray
 * commands go to the window or the station, while each alarm event fans out to window, tray and
 * notifier. Start must come after all this wiring.
 */
#include "ostrevo/windows/station_windows.h"

#include "ostrevo/shell/camera_number_lock.h"
#include "ostrevo/windows/manual.h"
#include "ostrevo/windows/muxer_dlg.h"

#include <QApplication>
#include <QMenuBar>

#include <utility>

StationWindows::StationWindows(const MakeStation& makeStation, UserMessages& messages, std::string autostartEntry)
    : station_(makeStation(display_))
{
    QApplication::setWindowIcon(CSystemTray::StationIcon());
    tray_ = std::make_unique<CSystemTray>(StationTrayTip(station_->CameraNumber()));

    StationWindowHooks hooks;
    hooks.trayAvailable = [this] { return tray_->Available(); };
    hooks.openManual = [programPath = QCoreApplication::applicationFilePath().toStdString(), &messages] {
        OpenManual(programPath, messages);
    };
    OptionsDlgHooks optionsHooks;
    optionsHooks.openManual = hooks.openManual;
    cameraOptions_ = std::make_unique<CameraOptionsLauncher>(*station_, messages, std::move(optionsHooks));
    // window_ is still null here; the lambda reads it only when called, so no hook may run before
    // the window is made below.
    hooks.openCameraOptions = [this](int slot) { cameraOptions_->Open(slot, window_.get()); };
    // Takes its own copy of openManual, because hooks is a local that is moved into the window.
    hooks.openMultiplexer = [this, &messages, openManual = hooks.openManual] {
        CMuxerDlg dialog(*station_, messages, *window_, openManual);
        dialog.Open();
    };
    hooks.autostartEntry = std::move(autostartEntry);
    hooks.showProblem = [&messages](const std::string& text) {
        messages.Show(text, "Start with the desktop", MessageIcon::Error);
    };
    // Built before the station starts: values for controls not yet registered are dropped.
    window_ = std::make_unique<CStationDlg>(*station_, display_, std::move(hooks));

    // Needs the finished menu bar: the menus are copied once, as they stand now.
    tray_->CopyMenus(*window_->menuBar());
    tray_->SetRestoreHook([this] { window_->Restore(); });
    tray_->SetExitHook([this] { station_->RequestExit(); });

    notifier_ = std::make_unique<DesktopNotifier>(
        [this](const std::string& title, const std::string& body) { tray_->ShowBalloon(title, body); });
    // The tray gets the whole active list each time, so when one of two alarms ends, one line and
    // the mark remain; an empty list clears the mark.
    station_->Alarms().SetListener([this](const StationEvent& event, const AlarmSnapshot& active) {
        window_->ShowAlarms(active);
        std::vector<std::string> lines;
        for (const ActiveAlarm& alarm : active.All())
            lines.push_back(alarm.text);
        tray_->ShowAlarms(lines);
        notifier_->Notify(event);
    });
}

void StationWindows::Start(const std::string& commandLine)
{
    window_->Start(commandLine);
}
