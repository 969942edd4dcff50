/*
 * Lets a person edit the station's remote-view settings and hands them back only when they pass
 * its checks. FillControls copies the stored settings into the controls, and UpdateEnabledControls
 * greys out what the current choices make meaningless. On OK, SettingsTyped builds a changed copy
 * of the stored settings or reports the first thing wrong, and OkClicked passes a good copy to the
 * station's Save. The stored settings are not touched before that call, so Cancel and a refused
 * entry need no undoing.
 */
#include "ostrevo/windows/remote_view_dlg.h"

#include "ostrevo/remote/password_hash.h"
#include "ostrevo/windows/dialog_units.h"
#include "ostrevo/windows/manual_key.h"

#include <QKeyEvent>

namespace {

// Caption for entries the person must correct; failures to hash, save or start use the other
// caption.
constexpr const char* kInvalidValue = "Invalid Value";
constexpr const char* kRemoteViewCaption = "Remote View";

} // namespace

// Builds the dialog without values; Open or FillControls must run before the controls mean
// anything. The controls are members that also have the dialog as their Qt parent: they are
// destroyed first and leave the parent's child list, so Qt does not delete them a second time.
CRemoteViewDlg::CRemoteViewDlg(Station& station, UserMessages& messages, QWidget& owner,
                               std::function<void()> openManual)
    : QDialog(&owner), station_(station), messages_(messages), openManual_(std::move(openManual))
{
    setWindowTitle(QString::fromLatin1(kRemoteViewCaption));
    setWindowModality(Qt::WindowModal);
    // CustomizeWindowHint turns off the default title-bar hints, so only the title, system menu
    // and close button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // Must come before PlaceControls, which derives its dialog units from font().
    setFont(DialogFont());
    PlaceControls();

    controls_ = {{kEnabledCheck, &enabled_},
                 {kPortField, &port_},
                 {kThisMachineRadio, &thisMachine_},
                 {kAllInterfacesRadio, &allInterfaces_},
                 {kPlainHttpCheck, &plainHttp_},
                 {kUserField, &user_},
                 {kPasswordField, &password_},
                 {kConfirmField, &confirm_},
                 {kStationCertificateRadio, &stationCertificate_},
                 {kOwnCertificateRadio, &ownCertificate_},
                 {kCertificateField, &certificate_},
                 {kKeyField, &key_},
                 {kFingerprintText, &fingerprint_},
                 {kAddressText, &address_},
                 {kOkButton, &ok_},
                 {kCancelButton, &cancel_}};

    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             &enabled_, &thisMachine_, &allInterfaces_, &stationCertificate_, &ownCertificate_})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateEnabledControls(); });
    // The address line quotes the port as it is being typed, so every edit refreshes it, long
    // before the number is checked.
    connect(&port_, &QLineEdit::textChanged, this, [this] { UpdateEnabledControls(); });
    connect(&ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Positions are in dialog units and scale with the font. Each Alt mnemonic in these texts is used
// once; a new control needs a letter still free.
void CRemoteViewDlg::PlaceControls()
{
    const DialogUnits units(font());
    // The size has to fit the rectangles below: the lowest controls end at 242 + 14 = 256 of 262
    // units, and the widest at 7 + 266 = 273 of 280.
    setFixedSize(units.Size(280, 262));

    enabled_.setText(QStringLiteral("&Show the cameras to browsers (HTTPS, with a login)"));
    enabled_.setGeometry(units.Rect(7, 6, 266, 10));

    // The group boxes are only frames: the controls inside them are their siblings, not their
    // children. They are declared before those controls in the class, so they lie underneath them.
    networkGroup_.setTitle(QStringLiteral("Network"));
    networkGroup_.setGeometry(units.Rect(7, 20, 266, 56));
    portLabel_.setText(QStringLiteral("&Port:"));
    portLabel_.setGeometry(units.Rect(14, 33, 40, 8));
    portLabel_.setBuddy(&port_);
    port_.setGeometry(units.Rect(56, 30, 40, 14));
    // Five digits are enough for 65535 but also admit 99999, so SettingsTyped still checks the
    // range.
    port_.setMaxLength(5);
    thisMachine_.setText(QStringLiteral("This &machine only"));
    thisMachine_.setGeometry(units.Rect(110, 32, 150, 10));
    allInterfaces_.setText(QStringLiteral("All &networks (phones on the same network)"));
    allInterfaces_.setGeometry(units.Rect(110, 44, 158, 10));
    plainHttp_.setText(QStringLiteral("Plain &HTTP without encryption (this machine only)"));
    plainHttp_.setGeometry(units.Rect(14, 60, 250, 10));
    // All four radio buttons of the dialog share one parent, and Qt would treat them as a single
    // exclusive set. The two button groups keep the network choice and the certificate choice
    // independent.
    listenChoice_.addButton(&thisMachine_);
    listenChoice_.addButton(&allInterfaces_);

    loginGroup_.setTitle(QStringLiteral("Login"));
    loginGroup_.setGeometry(units.Rect(7, 80, 266, 62));
    userLabel_.setText(QStringLiteral("&User name:"));
    userLabel_.setGeometry(units.Rect(14, 93, 60, 8));
    userLabel_.setBuddy(&user_);
    user_.setGeometry(units.Rect(76, 90, 120, 14));
    passwordLabel_.setText(QStringLiteral("Pass&word:"));
    passwordLabel_.setGeometry(units.Rect(14, 109, 60, 8));
    passwordLabel_.setBuddy(&password_);
    password_.setGeometry(units.Rect(76, 106, 120, 14));
    password_.setEchoMode(QLineEdit::Password);
    confirmLabel_.setText(QStringLiteral("&Again:"));
    confirmLabel_.setGeometry(units.Rect(14, 125, 60, 8));
    confirmLabel_.setBuddy(&confirm_);
    confirm_.setGeometry(units.Rect(76, 122, 120, 14));
    confirm_.setEchoMode(QLineEdit::Password);

    certificateGroup_.setTitle(QStringLiteral("Certificate"));
    certificateGroup_.setGeometry(units.Rect(7, 146, 266, 86));
    stationCertificate_.setText(QStringLiteral("The station's own (ma&de at its first start)"));
    stationCertificate_.setGeometry(units.Rect(14, 158, 250, 10));
    ownCertificate_.setText(QStringLiteral("My own &files (PEM):"));
    ownCertificate_.setGeometry(units.Rect(14, 170, 250, 10));
    certificateChoice_.addButton(&stationCertificate_);
    certificateChoice_.addButton(&ownCertificate_);
    certificateLabel_.setText(QStringLiteral("Cer&tificate:"));
    certificateLabel_.setGeometry(units.Rect(24, 185, 48, 8));
    certificateLabel_.setBuddy(&certificate_);
    certificate_.setGeometry(units.Rect(76, 182, 190, 14));
    keyLabel_.setText(QStringLiteral("&Key:"));
    keyLabel_.setGeometry(units.Rect(24, 201, 48, 8));
    keyLabel_.setBuddy(&key_);
    key_.setGeometry(units.Rect(76, 198, 190, 14));
    fingerprintLabel_.setText(QStringLiteral("SHA-256:"));
    fingerprintLabel_.setGeometry(units.Rect(14, 216, 40, 8));
    fingerprint_.setGeometry(units.Rect(52, 214, 216, 16));
    fingerprint_.setWordWrap(true);
    fingerprint_.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Four fifths of the normal size, for example 8 points from 10, helps the long fingerprint fit
    // its wrapped label. This relies on a font sized in points, as pointSizeF is -1 for one sized
    // in pixels.
    QFont small = fingerprint_.font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    fingerprint_.setFont(small);

    address_.setGeometry(units.Rect(7, 238, 150, 18));
    address_.setWordWrap(true);
    ok_.setText(QStringLiteral("&OK"));
    ok_.setGeometry(units.Rect(166, 242, 50, 14));
    ok_.setDefault(true);
    cancel_.setText(QStringLiteral("&Cancel"));
    cancel_.setGeometry(units.Rect(223, 242, 50, 14));
    // Without this, Cancel would become the default button on taking the focus; now Enter still
    // means OK there.
    cancel_.setAutoDefault(false);
}

// Refills the controls on each call, so edits cancelled earlier do not come back. The result is
// QDialog::Accepted only after OkClicked has saved.
int CRemoteViewDlg::Open()
{
    FillControls();
    return exec();
}

void CRemoteViewDlg::FillControls()
{
    const RemoteViewSettings& settings = station_.Remote().Settings();
    enabled_.setChecked(settings.enabled);
    port_.setText(QString::number(settings.port));
    (settings.allInterfaces ? allInterfaces_ : thisMachine_).setChecked(true);
    plainHttp_.setChecked(settings.plainHttp);
    user_.setText(QString::fromStdString(settings.userName));
    password_.clear();
    confirm_.clear();
    // The placeholder appears only when a hash is stored, telling the person that the empty field
    // stands for the existing password.
    password_.setPlaceholderText(settings.passwordHash.empty() ? QString() : QStringLiteral("unchanged"));
    (settings.OwnCertificate() ? ownCertificate_ : stationCertificate_).setChecked(true);
    certificate_.setText(QString::fromStdString(settings.certificateFile));
    key_.setText(QString::fromStdString(settings.keyFile));
    // An empty fingerprint means there is none to show, and the reason is displayed in its place.
    std::string problem;
    const std::string fingerprint = station_.Remote().FingerprintFor(settings, problem);
    fingerprint_.setText(QString::fromStdString(fingerprint.empty() ? problem : fingerprint));
    // The setters above emit signals only when a value really changes. Storing "off" into a box
    // already unchecked emits nothing, so the state is brought up to date here in any case.
    UpdateEnabledControls();
}

void CRemoteViewDlg::UpdateEnabledControls()
{
    const bool on = enabled_.isChecked();
    // Disabling a group box does not reach its sibling controls, so each one is listed. A control
    // added to a group must be added here too.
    for (QWidget* control : std::initializer_list<QWidget*>{&networkGroup_, &loginGroup_, &certificateGroup_,
                                                             &portLabel_, &port_, &thisMachine_, &allInterfaces_,
                                                             &userLabel_, &user_, &passwordLabel_, &password_,
                                                             &confirmLabel_, &confirm_, &stationCertificate_,
                                                             &ownCertificate_, &fingerprintLabel_, &fingerprint_})
        control->setEnabled(on);
    // Plain HTTP is offered only for this machine. The tick itself survives while the box is
    // disabled, so readers of it must also look at the network choice.
    plainHttp_.setEnabled(on && thisMachine_.isChecked());
    const bool ownFiles = on && ownCertificate_.isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{&certificateLabel_, &certificate_, &keyLabel_, &key_})
        control->setEnabled(ownFiles);
    const bool plain = plainHttp_.isEnabled() && plainHttp_.isChecked();
    // The three-argument arg() substitutes in one pass, so a "%1" typed into the port field is
    // shown as it is and not replaced again.
    address_.setText(on ? QStringLiteral("Address: %1://%2:%3/")
                              .arg(plain ? QStringLiteral("http") : QStringLiteral("https"),
                                   thisMachine_.isChecked() ? QStringLiteral("localhost")
                                                            : QStringLiteral("this computer's name"),
                                   port_.text())
                        : QStringLiteral("Off: nothing is served."));
}

// Starts from a copy of the stored settings, so whatever has no control here, and the password
// hash, carries over unless replaced below. Checks run in order and stop at the first failure, so
// one message appears at a time.
std::optional<RemoteViewSettings> CRemoteViewDlg::SettingsTyped()
{
    RemoteViewSettings settings = station_.Remote().Settings();
    settings.enabled = enabled_.isChecked();
    bool portIsNumber = false;
    const int port = port_.text().trimmed().toInt(&portIsNumber);
    // The port is checked even with the remote view off. Empty text or "80a" fails the conversion,
    // while "0" and "70000" convert and fail the range.
    if (!portIsNumber || port < 1 || port > 65535) {
        messages_.Show("The port must be a number from 1 to 65535.", kInvalidValue, MessageIcon::Warning);
        return std::nullopt;
    }
    settings.port = port;
    settings.allInterfaces = allInterfaces_.isChecked();
    // Drops a tick left over from before all networks were chosen.
    settings.plainHttp = plainHttp_.isChecked() && !settings.allInterfaces;
    settings.userName = user_.text().trimmed().toStdString();
    if (ownCertificate_.isChecked()) {
        settings.certificateFile = certificate_.text().trimmed().toStdString();
        settings.keyFile = key_.text().trimmed().toStdString();
    } else {
        // The path fields may still hold text from the other choice; it is not taken over.
        settings.certificateFile.clear();
        settings.keyFile.clear();
    }

    // Compared untrimmed, unlike the user name, so blanks at either end count as part of the
    // password.
    const std::string password = password_.text().toStdString();
    if (password != confirm_.text().toStdString()) {
        messages_.Show("The two passwords differ. Please type the same password twice.", kInvalidValue,
                       MessageIcon::Warning);
        return std::nullopt;
    }
    // Switching off needs no login or usable certificate, so the checks below are passed over and
    // the stored hash stays as it was.
    if (!settings.enabled)
        return settings;

    if (settings.userName.empty() || settings.userName.find(':') != std::string::npos
        || settings.userName.size() > 64) {
        messages_.Show("The user name must be 1 to 64 characters long, without a colon.", kInvalidValue,
                       MessageIcon::Warning);
        return std::nullopt;
    }
    // Three cases: a typed password replaces the hash, an empty field with a stored hash keeps it,
    // and an empty field without one is refused.
    if (!password.empty()) {
        if (password.size() < 8) {
            messages_.Show("The password must be at least 8 characters long.", kInvalidValue, MessageIcon::Warning);
            return std::nullopt;
        }
        const std::optional<std::string> hash = MakePasswordHash(password);
        if (!hash) {
            messages_.Show("The password could not be hashed. Please try again.", kRemoteViewCaption, MessageIcon::Error);
            return std::nullopt;
        }
        settings.passwordHash = *hash;
    } else if (settings.passwordHash.empty()) {
        messages_.Show("Please choose a password.", kInvalidValue, MessageIcon::Warning);
        return std::nullopt;
    }
    // Tries the person's files before anything is saved; an empty fingerprint means they cannot be
    // used, and the reason goes into the message.
    if (settings.OwnCertificate()) {
        std::string problem;
        if (station_.Remote().FingerprintFor(settings, problem).empty()) {
            messages_.Show("The certificate cannot be used: " + problem + ".", kInvalidValue, MessageIcon::Warning);
            return std::nullopt;
        }
    }
    return settings;
}

void CRemoteViewDlg::OkClicked()
{
    const std::optional<RemoteViewSettings> settings = SettingsTyped();
    // Clears the typed password whatever the outcome, so after a refusal it has to be typed again.
    password_.clear();
    confirm_.clear();
    if (!settings)
        return;
    std::string problem;
    // When saving fails the dialog stays open with the other entries intact, ready for another
    // try.
    if (!station_.Remote().Save(*settings, problem)) {
        messages_.Show(problem + " Please try again.", kRemoteViewCaption, MessageIcon::Warning);
        return;
    }
    // Save can succeed and still report a problem: the settings are stored but the server did not
    // start. The person is told, and the dialog closes as after any successful save.
    if (!problem.empty())
        messages_.Show("The settings are saved, but the remote view could not start: " + problem + ".", kRemoteViewCaption,
                       MessageIcon::Warning);
    accept();
}

// Finds only what the constructor put into controls_; the captions and group boxes have no id.
QWidget* CRemoteViewDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

void CRemoteViewDlg::keyPressEvent(QKeyEvent* event)
{
    // Keys other than the manual's must reach QDialog, which handles Enter and Escape.
    if (!OpenManualOnF1(event, openManual_))
        QDialog::keyPressEvent(event);
}
