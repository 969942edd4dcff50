#pragma once
// The "Muliplexer / Demulitplexer Options" dialog (dialog 131, 208 × 178 dialog units):
// multiplexing on or off, which of the capture card's video inputs take part ("Input &1"
// is slot A), and the time between two input switches. OK checks the values, picks the
// main window's layout for the ticked inputs, stores the values, saves every setting and
// tells both workers to reload. A device that cannot multiplex (no running graph, no
// crossbar, fewer than two video inputs) never shows the dialog. Modal over the main
// window only; window thread only.

#include "common/user_messages.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/control_map.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <functional>

class CStationDlg;

class CMuxerDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids (dialog 131): input box of slot s is kFirstInput + s.
    static constexpr int kFirstInput = 1007;
    static constexpr int kEnableMuxing = 1015;
    static constexpr int kSpeedField = 1016;
    static constexpr int kOkButton = 1004;
    static constexpr int kCancelButton = 2;

    // owner is the main window: the dialog stands over it and sends it the View command
    // of the chosen layout. openManual may be empty. All outlive the dialog.
    CMuxerDlg(Station& station, UserMessages& messages, CStationDlg& owner, std::function<void()> openManual);

    // "&Options" / "&Multiplexing": refuses a device that cannot multiplex with its
    // message, else fills the controls from the settings and runs the dialog; the
    // dialog's result.
    int Open();
    // The dialog's initialisation without running it: false, after a message, when the
    // device cannot multiplex or the settings could not be had in time (the station's
    // worker holds them; the person may simply choose the command again).
    bool FillControls();

    // A control by its id; null for others.
    QWidget* Control(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceControls();
    void OkClicked();

    Station& station_;
    UserMessages& messages_;
    CStationDlg& owner_;
    std::function<void()> openManual_;

    QGroupBox frame_{this};
    QLabel explanation_{this};
    QCheckBox enableMuxing_{this};
    QGroupBox inputsGroup_{this};
    std::array<QCheckBox, kSlotCount> inputs_;
    QLabel speedLabel_{this};
    QLineEdit speed_{this};
    QLabel msLabel_{this};
    QPushButton ok_{this};
    QPushButton cancel_{this};
    ControlMap controls_;
};
