#pragma once
// The "Video Device Setup" window (dialog 130, 229 × 223 dialog units): the live preview,
// the status text, the device, format and input lists, and the "&Initialize" and
// "&UnInitialize" buttons. It presents the station's DeviceSetup and sends it the
// person's choices; the lists and the status follow DeviceSetup whenever it changes them,
// also when a failure or a restart does. The input list's enabled state arrives through
// the station's display, since the image worker switches it too.
//
// A top-level window of its own, made hidden before the station starts and living as
// long as the main window; Select Device shows it, its close box hides it. Window thread
// only.

#include "ostrevo/shell/station.h"
#include "ostrevo/windows/choice_list_widget.h"
#include "ostrevo/windows/preview_area.h"
#include "ostrevo/windows/widget_station_display.h"
#include "ostrevo/windows/widget_target.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <map>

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PlaceControls();
    void ShowSetupState();
    void InitializeClicked();

    Station& station_;
    DeviceSetup& setup_;
    std::function<void()> openManual_;

    PreviewArea preview_{this};
    QLabel status_{this};
    QLabel devicesLabel_{this};
    ChoiceListWidget devices_{this};
    QLabel formatsLabel_{this};
    ChoiceListWidget formats_{this};
    QLabel inputsLabel_{this};
    ChoiceListWidget inputs_{this};
    QPushButton initialize_{this};
    QPushButton unInitialize_{this};
    WidgetTarget inputsTarget_{inputs_};
    std::map<int, QWidget*> controls_;
};
