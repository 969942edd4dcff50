#pragma once
// The station's main window: up to eight camera panes, each with its frame-rate text,
// motion meter, forecast text and archive meter, laid out for 1, 4, 6 or 8 cameras in
// fixed pixel geometry; the menu (device, multiplexing, view, help, exit). It presents
// a Station and sends it the user's commands; the workers' values reach its controls
// through the WidgetStationDisplay it registers them with. Each layout has its own
// window size, which the window keeps: a size given by hand is undone, and the maximise
// box steps the layout instead of maximising. Closing it hides it in the tray; only Exit
// ends the program. Window thread only.

#include "ostrevo/alarms/alarm_snapshot.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/control_map.h"
#include "ostrevo/windows/device_setup_dlg.h"
#include "ostrevo/windows/display_target.h"
#include "ostrevo/windows/widget_station_display.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMeterBar;
class CPictureBoxEx;
class QLabel;

// What the main window asks of the parts around it; an empty hook does nothing (a menu
// command without its hook is greyed).
struct StationWindowHooks {
    // Whether the tray shows the station's icon: the close box hides the window only then,
    // since without it nothing could bring the window back.
    std::function<bool()> trayAvailable;
    // The camera options of a slot (0..7), on a double-click of its picture.
    std::function<void(int slot)> openCameraOptions;
    // The multiplexer dialog ("&Multiplexing").
    std::function<void()> openMultiplexer;
    // The manual (F1 and "&Manual").
    std::function<void()> openManual;
    // The desktop's autostart entry that "Start with the desktop" in the File menu writes
    // and removes (autostart_entry.h); empty: the menu has no such item.
    std::string autostartEntry;
    // Tells the person why a command could not be carried out.
    std::function<void(const std::string& text)> showProblem;
};

class CStationDlg : public QMainWindow, public LayoutTarget {
    Q_OBJECT
public:
    // Menu command ids (menu 129).
    static constexpr int kExitCommand = 32772;
    static constexpr int kAboutCommand = 32773;
    static constexpr int kSelectDeviceCommand = 32774;
    static constexpr int kMultiplexingCommand = 32775;
    static constexpr int kOneCameraCommand = 32776;
    static constexpr int kFourCamerasCommand = 32777;
    static constexpr int kEightCamerasCommand = 32778;
    static constexpr int kManualCommand = 32787;
    static constexpr int kSixCamerasCommand = 32788;
    // Picture control of slot s: kPicture + s.
    static constexpr int kPicture = 1017;

    // Registers every control with the display; the station has not started yet, and
    // the station, the display and the hooks' targets outlive the window.
    CStationDlg(Station& station, WidgetStationDisplay& display, StationWindowHooks hooks);
    ~CStationDlg() override;

    // Starts the station with the command line, then shows the window unless the station
    // is to start hidden.
    void Start(const std::string& commandLine);
    // The tray's Restore: the window may show again, and does.
    void Restore();
    bool KeepHidden() const { return keepHidden_; }

    // ApplyLayout (WM_STATION_LAYOUT): code 1, 4, 6 or 8 (0 keeps the current one), video
    // size (0 keeps the current size). Window sizes are those of the outer frame.
    void ApplyStationLayout(int layoutCode, int width, int height) override;
    int LayoutCode() const { return layoutCode_; }

    // The alarms active now: the archive meter's text of a slot with an alarm, or of
    // every slot while the station has one, turns red and its tip lists them.
    void ShowAlarms(const AlarmSnapshot& alarms);

    // A slot control by its id (1017.., 1025.., 1033.., 1052.., 1060..); null for others.
    QWidget* Control(int controlId) const;
    // A menu command by its id; null for others.
    QAction* Command(int commandId) const;
    // The device-setup window ("Video Device Setup"), hidden until Select Device shows it.
    CModelessDlg* DeviceSetupWindow() const;

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SlotControls;

    void BuildMenu();
    void OpenAlarms();
    QAction* AddCommand(QMenu& menu, const QString& text, int commandId, const std::function<void()>& action);
    void RegisterTargets(WidgetStationDisplay& display);
    void SelectDevice();
    void ShowAbout();
    void AddAutostartItem(QMenu& file);
    void StepLayout();
    int SlotARotation() const;
    void ResizeFrame(const QSize& frameSize);
    // Gives the window its layout's outer size again when anything else changed it: a
    // person's resize, or a frame the window manager added after the layout was applied.
    void HoldLayoutSize();
    // Tells the display whether the panes are on the screen.
    void TellWhetherPicturesShow();
    void KeepOnScreen();

    Station& station_;
    WidgetStationDisplay& display_;
    StationWindowHooks hooks_;
    bool keepHidden_ = false;
    // Where the window was when it went to the tray: a window manager places a window
    // mapped again as if it were new unless the window names its place.
    std::optional<QPoint> hiddenAt_;
    int layoutCode_ = 1;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    // The outer size of the current layout.
    QSize layoutFrameSize_;
    QTimer holdSize_;
    // Tries to give the window its layout's size back since it last had it: a window
    // manager that insists on its own size (a tiling one) is left to it after a few, until
    // the next layout, instead of being answered for ever.
    int holdTries_ = 0;
    QElapsedTimer lastHoldTry_;
    // A maximise is being undone; the layout steps once the window system reports the
    // window back in its normal state.
    bool maximiseTaken_ = false;
    // Where the window's inside last was in its normal state, and whether the next layout
    // puts it back there: a window manager may report the maximise undone before the
    // window's place, and a resize from the place the window had maximised would keep it
    // there.
    std::optional<QPoint> normalPlace_;
    bool backToNormalPlace_ = false;

    QWidget client_;
    std::array<std::unique_ptr<SlotControls>, kSlotCount> slots_;
    ControlMap controls_;
    std::map<int, QPointer<QAction>> commands_;
    std::vector<std::unique_ptr<DisplayTarget>> targets_;
    std::unique_ptr<CModelessDlg> deviceWindow_;
};
