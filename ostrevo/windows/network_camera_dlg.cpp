#include "ostrevo/windows/network_camera_dlg.h"

#include "common/registry_store.h"
#include "ostrevo/capture/network/network_camera_url.h"
#include "ostrevo/windows/dialog_units.h"
#include "ostrevo/windows/manual_key.h"
#include "ostrevo/windows/message_boxes.h"

#include <QKeyEvent>

namespace {

// The core checks the name first, then the address, then that no other camera has the
// name: the address is at fault only when the name passed its own checks.
bool AddressAtFault(const NetworkCameraEntry& entry)
{
    if (entry.name.empty() || entry.name.size() > CRegistryStore::kMaxStringChars)
        return false;
    return entry.url.size() > CRegistryStore::kMaxStringChars || NetworkCameraUrlProblem(entry.url).has_value();
}

} // namespace

NetworkCameraDlg::NetworkCameraDlg(QWidget* parent, UserMessages& messages, const NetworkCameraEntry& shown,
                                   std::vector<NetworkCameraEntry> stored, int replacing,
                                   std::function<void()> openManual)
    : QDialog(parent), messages_(messages), stored_(std::move(stored)), replacing_(replacing),
      openManual_(std::move(openManual))
{
    setWindowTitle(QStringLiteral("Network Camera"));
    // A caption with the system menu and the close box; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    PlaceControls();
    name_.setText(QString::fromStdString(shown.name));
    url_.setText(QString::fromStdString(shown.url));
    controls_ = {{kNameField, &name_}, {kUrlField, &url_}, {kOkButton, &ok_}, {kCancelButton, &cancel_}};

    connect(&ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
    name_.setFocus();
}

void NetworkCameraDlg::PlaceControls()
{
    const DialogUnits units(font());
    setFixedSize(units.Size(220, 62));

    nameLabel_.setText(QStringLiteral("&Name:"));
    nameLabel_.setBuddy(&name_);
    nameLabel_.setGeometry(units.Rect(7, 8, 26, 10));
    name_.setGeometry(units.Rect(35, 7, 178, 12));

    urlLabel_.setText(QStringLiteral("&URL:"));
    urlLabel_.setBuddy(&url_);
    urlLabel_.setGeometry(units.Rect(7, 24, 26, 10));
    url_.setGeometry(units.Rect(35, 23, 178, 12));
    url_.setPlaceholderText(QStringLiteral("rtsp://user:password@192.168.1.20:554/stream1"));

    ok_.setText(QStringLiteral("OK"));
    ok_.setGeometry(units.Rect(109, 41, 50, 14));
    ok_.setDefault(true);
    cancel_.setText(QStringLiteral("Cancel"));
    cancel_.setGeometry(units.Rect(163, 41, 50, 14));
    cancel_.setAutoDefault(false);
}

NetworkCameraEntry NetworkCameraDlg::Entry() const
{
    return {name_.text().trimmed().toStdString(), url_.text().trimmed().toStdString()};
}

void NetworkCameraDlg::OkClicked()
{
    const NetworkCameraEntry entry = Entry();
    if (const std::optional<std::string> problem = NetworkCameraEntryProblem(stored_, entry, replacing_)) {
        messages_.Show(*problem, kInvalidValueCaption, MessageIcon::Warning);
        QLineEdit& field = AddressAtFault(entry) ? url_ : name_;
        field.setFocus();
        field.selectAll();
        return;
    }
    accept();
}

QWidget* NetworkCameraDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

void NetworkCameraDlg::keyPressEvent(QKeyEvent* event)
{
    if (!OpenManualOnF1(event, openManual_))
        QDialog::keyPressEvent(event);
}

std::optional<NetworkCameraEntry> AskNetworkCamera(QWidget* parent, const NetworkCameraEntry& shown,
                                                   std::vector<NetworkCameraEntry> stored, int replacing,
                                                   std::function<void()> openManual)
{
    MessageBoxes messages;
    NetworkCameraDlg dialog(parent, messages, shown, std::move(stored), replacing, std::move(openManual));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Entry();
}
