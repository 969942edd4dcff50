#pragma once
// The "Video Device Setup" window (dialog 130, 229 × 237 dialog units): the live preview,
// the status text, the device, format and input lists, the "&Initialize" and
// "&UnInitialize" buttons, and under the lists "&Add...", "&Edit..." and "&Remove" for
// the network cameras (Edit and Remove while one is selected in the device list). It presents the station's DeviceSetup and sends it the
// person's choices; the lists and the status follow DeviceSetup whenever it changes them,
// also when a failure or a restart does. The input list's enabled state arrives through
// the station's display, since the image worker switches it too.
//
// A top-level window of its own, made hidden before the station starts and living as
// long as the main window; Select Device shows it, its close box hides it. Window thread
// only.

#include "ostrevo/shell/network_camera_commands.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/choice_list_widget.h"
#include "ostrevo/windows/control_map.h"
#include "ostrevo/windows/fitting_label.h"
#include "ostrevo/windows/preview_area.h"
#include "ostrevo/windows/widget_station_display.h"
#include "ostrevo/windows/widget_target.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CModelessDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids (dialog 130).
    static constexpr int kPreviewArea = 1000;
    static constexpr int kDeviceList = 1001;
    static constexpr int kFormatList = 1002;
    static constexpr int kInputList = ControlId::kInputPinList;
    static constexpr int kInitializeButton = 1004;
    static constexpr int kUnInitializeButton = 1005;
    static constexpr int kStatusText = ControlId::kDeviceStatusText;
    // Beyond every id the station's windows use, so none is taken twice.
    static constexpr int kAddCameraButton = 1080;
    static constexpr int kEditCameraButton = 1081;
    static constexpr int kRemoveCameraButton = 1082;

    // What the network camera buttons ask the person. The window's own are modal boxes
    // over it; a test gives its own answers, so no modal loop runs.
    struct NetworkCameraPrompts {
        // The "Network Camera" dialog showing `shown`, checked against the stored cameras
        // (the one at `replacing` is the one edited, -1 for a new one): the entry
        // confirmed with OK, nothing on Cancel.
        std::function<std::optional<NetworkCameraEntry>(const NetworkCameraEntry& shown,
                                                        const std::vector<NetworkCameraEntry>& stored, int replacing)>
            askCamera;
        // A question with Yes and No; true for Yes.
        std::function<bool(const std::string& question)> askYes;
        // Why a command was refused.
        std::function<void(const std::string& problem)> tell;
    };

    // The station has not started yet; it, the display and openManual's target outlive
    // the dialog. openManual may be empty.
    CModelessDlg(Station& station, WidgetStationDisplay& display, std::function<void()> openManual);
    // The capture graph paints into this dialog: one still running stops here.
    ~CModelessDlg() override;

    // Select Device: shows the window at a place (its frame's top-left corner) and brings
    // it to the front.
    void ShowSetup(const QPoint& place);

    // A control by its id; null for others.
    QWidget* Control(int controlId) const;
    const PreviewArea& Preview() const { return preview_; }
    void SetNetworkCameraPrompts(NetworkCameraPrompts prompts) { prompts_ = std::move(prompts); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceControls();
    void ShowSetupState();
    void InitializeClicked();
    NetworkCameraPrompts BoxPrompts();
    void AddCameraClicked();
    void EditCameraClicked();
    void RemoveCameraClicked();
    void ShowRefusal(const std::optional<std::string>& problem);

    Station& station_;
    DeviceSetup& setup_;
    std::function<void()> openManual_;

    PreviewArea preview_{this};
    // A status names a camera with its address, or why pictures were dropped: a long one
    // is drawn smaller rather than cut.
    FittingLabel status_{this};
    QLabel devicesLabel_{this};
    ChoiceListWidget devices_{this};
    QLabel formatsLabel_{this};
    ChoiceListWidget formats_{this};
    QLabel inputsLabel_{this};
    ChoiceListWidget inputs_{this};
    QPushButton initialize_{this};
    QPushButton unInitialize_{this};
    QPushButton addCamera_{this};
    QPushButton editCamera_{this};
    QPushButton removeCamera_{this};
    NetworkCameraCommands cameras_{setup_};
    NetworkCameraPrompts prompts_;
    WidgetTarget inputsTarget_{inputs_};
    ControlMap controls_;
};
