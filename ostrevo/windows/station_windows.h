#pragma once
// A station with its windows, as the window build runs it: the display that carries the
// workers' values to the main window, the station writing to it, the tray icon, the
// camera options launcher and the main window, joined by the hooks between them. Alarms
// that start and end show in the main window's slot texts and the tray, and as desktop
// notifications (the tray's balloon without a notification service). Made
// after the application object and before the station starts, on the window thread;
// the messages outlive it.

#include "common/user_messages.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/desktop_notifier.h"
#include "ostrevo/windows/options_launcher.h"
#include "ostrevo/windows/station_dlg.h"
#include "ostrevo/windows/system_tray.h"
#include "ostrevo/windows/widget_station_display.h"

#include <functional>
#include <memory>
#include <string>

class StationWindows {
public:
    // Makes the station on the display it is given.
    using MakeStation = std::function<std::unique_ptr<Station>(StationDisplay& display)>;

    // The File menu's "Start with the desktop" writes and removes the autostart entry at
    // that path (none: no such item).
    StationWindows(const MakeStation& makeStation, UserMessages& messages, std::string autostartEntry = {});
    StationWindows(const StationWindows&) = delete;
    StationWindows& operator=(const StationWindows&) = delete;

    Station& TheStation() { return *station_; }
    WidgetStationDisplay& Display() { return display_; }
    CSystemTray& Tray() { return *tray_; }
    CStationDlg& Window() { return *window_; }

    // Starts the station with the command line, then shows the main window unless the
    // station is to start hidden.
    void Start(const std::string& commandLine);

private:
    // Declared first, destroyed last: the station's workers write to it until the
    // station has ended them. Its targets are the main window's controls, which go
    // before it; that is safe because only the window thread's event loop applies the
    // stored values and none runs while this is destroyed (the queued start of an apply
    // goes with the display's timer).
    WidgetStationDisplay display_;
    std::unique_ptr<Station> station_;
    // The main window's hooks call the tray and the launcher: both outlive the window.
    std::unique_ptr<CSystemTray> tray_;
    std::unique_ptr<CameraOptionsLauncher> cameraOptions_;
    std::unique_ptr<DesktopNotifier> notifier_;
    // Declared last: the window uses the station, the display and the hooks' targets.
    std::unique_ptr<CStationDlg> window_;
};
