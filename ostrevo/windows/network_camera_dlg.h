#pragma once
// The "Network Camera" dialog (220 × 62 dialog units): the camera's name and its address.
// OK checks them as the network camera list will (network_camera_list.h) against the
// cameras already stored; a refused value is an "Invalid Value" message, the dialog stays
// open with the focus on the field at fault. The address field shows what the person
// typed, password included; the title and the messages never hold it. Modal over its
// parent; window thread only.

#include "common/user_messages.h"
#include "ostrevo/capture/network/network_camera_list.h"
#include "ostrevo/windows/control_map.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <optional>
#include <vector>

class NetworkCameraDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids.
    static constexpr int kNameField = 1000;
    static constexpr int kUrlField = 1001;
    static constexpr int kOkButton = 1;
    static constexpr int kCancelButton = 2;

    // Shows `shown`; stored are the cameras already kept, the one at `replacing` being
    // the camera edited (-1 for a new one). messages and openManual's target outlive the
    // dialog; openManual may be empty.
    NetworkCameraDlg(QWidget* parent, UserMessages& messages, const NetworkCameraEntry& shown,
                     std::vector<NetworkCameraEntry> stored, int replacing, std::function<void()> openManual);

    // The name and address as the fields hold them, without surrounding blanks.
    NetworkCameraEntry Entry() const;

    // A control by its id; null for others.
    QWidget* Control(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceControls();
    void OkClicked();

    UserMessages& messages_;
    std::vector<NetworkCameraEntry> stored_;
    int replacing_;
    std::function<void()> openManual_;

    QLabel nameLabel_{this};
    QLineEdit name_{this};
    QLabel urlLabel_{this};
    QLineEdit url_{this};
    QPushButton ok_{this};
    QPushButton cancel_{this};
    ControlMap controls_;
};

// Runs the dialog modally with message boxes; the entry confirmed with OK, nothing on
// Cancel.
std::optional<NetworkCameraEntry> AskNetworkCamera(QWidget* parent, const NetworkCameraEntry& shown,
                                                   std::vector<NetworkCameraEntry> stored, int replacing,
                                                   std::function<void()> openManual);
