#pragma once
// The "Remote View" dialog (Options > Remote View...): whether the station shows its
// cameras to browsers over HTTPS, on which port, to this machine only or to the whole
// network, the login, and the certificate (the station's own, whose SHA-256 fingerprint
// it shows, or a person's own PEM files). The password is never shown or stored: a typed
// password is turned into a salted slow hash, and an empty field keeps the one stored.
// OK checks the values, stores them and starts or stops the server at once. Modal over
// the main window only; window thread only.

#include "common/user_messages.h"
#include "ostrevo/remote/remote_view_settings.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/control_map.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <optional>

class CRemoteViewDlg : public QDialog {
public:
    // The Options menu's command.
    static constexpr int kCommand = 32792;
    // Control ids.
    static constexpr int kEnabledCheck = 1301;
    static constexpr int kPortField = 1302;
    static constexpr int kThisMachineRadio = 1303;
    static constexpr int kAllInterfacesRadio = 1304;
    static constexpr int kPlainHttpCheck = 1305;
    static constexpr int kUserField = 1306;
    static constexpr int kPasswordField = 1307;
    static constexpr int kConfirmField = 1308;
    static constexpr int kOwnCertificateRadio = 1309;
    static constexpr int kStationCertificateRadio = 1310;
    static constexpr int kCertificateField = 1311;
    static constexpr int kKeyField = 1312;
    static constexpr int kFingerprintText = 1313;
    static constexpr int kAddressText = 1314;
    static constexpr int kOkButton = 1;
    static constexpr int kCancelButton = 2;

    // owner: the main window. openManual may be empty. All outlive the dialog.
    CRemoteViewDlg(Station& station, UserMessages& messages, QWidget& owner, std::function<void()> openManual);

    // Fills the controls from the stored settings and runs the dialog.
    int Open();
    void FillControls();

    QWidget* Control(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceControls();
    void UpdateEnabledControls();
    void OkClicked();
    // The settings typed in, or nothing after telling why they cannot be kept.
    std::optional<RemoteViewSettings> SettingsTyped();

    Station& station_;
    UserMessages& messages_;
    std::function<void()> openManual_;

    QCheckBox enabled_{this};
    QGroupBox networkGroup_{this};
    QLabel portLabel_{this};
    QLineEdit port_{this};
    QRadioButton thisMachine_{this};
    QRadioButton allInterfaces_{this};
    QCheckBox plainHttp_{this};
    QButtonGroup listenChoice_{this};
    QGroupBox loginGroup_{this};
    QLabel userLabel_{this};
    QLineEdit user_{this};
    QLabel passwordLabel_{this};
    QLineEdit password_{this};
    QLabel confirmLabel_{this};
    QLineEdit confirm_{this};
    QGroupBox certificateGroup_{this};
    QRadioButton stationCertificate_{this};
    QRadioButton ownCertificate_{this};
    QButtonGroup certificateChoice_{this};
    QLabel certificateLabel_{this};
    QLineEdit certificate_{this};
    QLabel keyLabel_{this};
    QLineEdit key_{this};
    QLabel fingerprintLabel_{this};
    QLabel fingerprint_{this};
    QLabel address_{this};
    QPushButton ok_{this};
    QPushButton cancel_{this};
    ControlMap controls_;
};
