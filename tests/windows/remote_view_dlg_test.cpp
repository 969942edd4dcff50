// The Remote View dialog over a real station: off by default with the station's
// fingerprint shown, the checks of OK with their messages, and OK storing a hash (never
// the password) and starting the server at once; an empty password keeps the stored one.

#include "ostrevo/windows/remote_view_dlg.h"

#include "ostrevo/remote/password_hash.h"
#include "ostrevo/remote/tls_identity.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Drives the dialog against a station running in the test process, without ever showing it. A test
// starts the station, has MakeDialog build and fill a dialog, sets widgets by control id and
// clicks OK. It then checks three places: the recorded messages, the settings read back from the
// store, and the station's remote server. The station has to be started first, because the dialog
// takes a reference to it and fills its controls from it.
class RemoteViewDlgTest : public InProcessStationTest<RecordingDisplay> {
protected:
    // Waits for the settings to load, so that a dialog made afterwards isn't filled before they
    // are there. ASSERT_TRUE needs a function returning void, which is why this is a helper and
    // not part of MakeDialog.
    void StartStation()
    {
        MakeStation().Start("ostrevo");
        ASSERT_TRUE(WaitUntil([&] { return station->SettingsLoaded(); }));
    }
    // Calls FillControls itself because the dialog is never run with exec() or shown. Each call
    // gives a fresh dialog, so a second one shows what the first one stored.
    std::unique_ptr<CRemoteViewDlg> MakeDialog()
    {
        auto dialog = std::make_unique<CRemoteViewDlg>(*station, messages, owner, [this] { ++manualOpened; });
        dialog->FillControls();
        return dialog;
    }
    // The id must belong to a control of exactly this kind: qobject_cast gives null for another
    // type, and the result is dereferenced unchecked.
    template <typename Widget>
    static Widget& Get(CRemoteViewDlg& d, int id)
    {
        return *qobject_cast<Widget*>(d.Control(id));
    }
    // Leaves the radio buttons alone, so the listening and certificate choices stay as
    // FillControls set them unless a test changes them.
    static void Fill(CRemoteViewDlg& d, const char* port, const char* user, const char* password, const char* again)
    {
        Get<QCheckBox>(d, CRemoteViewDlg::kEnabledCheck).setChecked(true);
        Get<QLineEdit>(d, CRemoteViewDlg::kPortField).setText(QString::fromLatin1(port));
        Get<QLineEdit>(d, CRemoteViewDlg::kUserField).setText(QString::fromLatin1(user));
        Get<QLineEdit>(d, CRemoteViewDlg::kPasswordField).setText(QString::fromLatin1(password));
        Get<QLineEdit>(d, CRemoteViewDlg::kConfirmField).setText(QString::fromLatin1(again));
    }
    // click() runs the connected handlers before it returns, so a test can check the outcome on
    // the next line.
    static void ClickOk(CRemoteViewDlg& d) { Get<QPushButton>(d, CRemoteViewDlg::kOkButton).click(); }
    // Reads through a store of its own, opened read-only, so it sees what was really written and
    // not the dialog's or station's copy. If nothing can be read, the defaults come back.
    RemoteViewSettings Stored() const
    {
        CRegistryStore store(StorePath(), CRegistryStore::Access::ReadOnly);
        return ReadRemoteViewSettings(store, 1).value_or(RemoteViewSettings{});
    }

    // Outlives the dialogs, which are locals of the test bodies.
    QWidget owner;
    int manualOpened = 0;
};

TEST_F(RemoteViewDlgTest, OffByDefaultWithTheStationsOwnCertificatesFingerprint)
{
    StartStation();
    const auto dialog = MakeDialog();
    EXPECT_FALSE(Get<QCheckBox>(*dialog, CRemoteViewDlg::kEnabledCheck).isChecked());
    EXPECT_FALSE(Get<QLineEdit>(*dialog, CRemoteViewDlg::kPortField).isEnabled());
    EXPECT_EQ(Get<QLineEdit>(*dialog, CRemoteViewDlg::kPortField).text(), "8443");
    EXPECT_TRUE(Get<QRadioButton>(*dialog, CRemoteViewDlg::kThisMachineRadio).isChecked());
    EXPECT_TRUE(Get<QRadioButton>(*dialog, CRemoteViewDlg::kStationCertificateRadio).isChecked());
    EXPECT_FALSE(station->Remote().Serving());
    const QString fingerprint = Get<QLabel>(*dialog, CRemoteViewDlg::kFingerprintText).text();
    EXPECT_EQ(fingerprint.size(), 95);
    EXPECT_EQ(fingerprint.toStdString(), station->Remote().Fingerprint());

    // Plain HTTP is offered only while the view listens on this machine alone.
    Get<QCheckBox>(*dialog, CRemoteViewDlg::kEnabledCheck).setChecked(true);
    EXPECT_TRUE(Get<QCheckBox>(*dialog, CRemoteViewDlg::kPlainHttpCheck).isEnabled());
    Get<QRadioButton>(*dialog, CRemoteViewDlg::kAllInterfacesRadio).setChecked(true);
    EXPECT_FALSE(Get<QCheckBox>(*dialog, CRemoteViewDlg::kPlainHttpCheck).isEnabled());
}

// One bad input and the exact message it must bring; name only labels a failure.
struct Refused {
    const char* name;
    const char* port;
    const char* user;
    const char* password;
    const char* again;
    const char* message;
};

// Each row spoils one thing in an otherwise acceptable set of values, so the message shows which
// check refused it.
TEST_F(RemoteViewDlgTest, OkRefusesValuesThatCannotServeAndChangesNothing)
{
    StartStation();
    const Refused cases[] = {
        {"port zero", "0", "keeper", "long enough pw", "long enough pw", "The port must be a number from 1 to 65535."},
        {"port too high", "70000", "keeper", "long enough pw", "long enough pw",
         "The port must be a number from 1 to 65535."},
        {"port not a number", "84x3", "keeper", "long enough pw", "long enough pw",
         "The port must be a number from 1 to 65535."},
        {"no user", "8443", "", "long enough pw", "long enough pw",
         "The user name must be 1 to 64 characters long, without a colon."},
        {"a colon in the user", "8443", "a:b", "long enough pw", "long enough pw",
         "The user name must be 1 to 64 characters long, without a colon."},
        {"passwords differ", "8443", "keeper", "long enough pw", "long enough pW",
         "The two passwords differ. Please type the same password twice."},
        {"short password", "8443", "keeper", "short", "short", "The password must be at least 8 characters long."},
        {"no password at all", "8443", "keeper", "", "", "Please choose a password."},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.name);
        const auto dialog = MakeDialog();
        // The recorder keeps its messages across the rows, so each row counts from here; exactly
        // one more means that checking stops at the first problem.
        const size_t before = messages.Shown().size();
        Fill(*dialog, refused.port, refused.user, refused.password, refused.again);
        ClickOk(*dialog);
        ASSERT_EQ(messages.Shown().size(), before + 1);
        EXPECT_EQ(messages.Shown().back().text, refused.message);
        // Rejected is also the result of a dialog that hasn't finished, so this proves that OK did
        // not accept, not that the dialog closed.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(Get<QLineEdit>(*dialog, CRemoteViewDlg::kPasswordField).text().isEmpty());
    }
    // Checked once after all rows: they share one station and store, so a write by any of them
    // would show here.
    EXPECT_EQ(Stored(), RemoteViewSettings{});
    EXPECT_FALSE(station->Remote().Serving());
}

// Three dialogs in turn on one station: the first stores, the second changes only the listening
// choice, the third switches the view off.
TEST_F(RemoteViewDlgTest, OkStoresAHashStartsTheServerAndAnEmptyPasswordKeepsIt)
{
    StartStation();
    {
        const auto dialog = MakeDialog();
        Fill(*dialog, "18443", "keeper", "correct horse battery", "correct horse battery");
        ClickOk(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    // Kept as the baseline for the hash comparison after the second dialog.
    const RemoteViewSettings stored = Stored();
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.port, 18443);
    EXPECT_EQ(stored.userName, "keeper");
    EXPECT_TRUE(PasswordMatches(stored.passwordHash, "correct horse battery"));
    // Serving unless another program holds the port, which the dialog would have said.
    if (messages.Shown().empty()) {
        EXPECT_EQ(station->Remote().Port(), 18443);
    }

    {
        const auto dialog = MakeDialog();
        // Both password fields stay empty in this dialog. That is accepted here because a hash is
        // already stored; with none, the same input is refused with "Please choose a password."
        EXPECT_EQ(Get<QLineEdit>(*dialog, CRemoteViewDlg::kPasswordField).placeholderText(), "unchanged");
        Get<QRadioButton>(*dialog, CRemoteViewDlg::kAllInterfacesRadio).setChecked(true);
        ClickOk(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_TRUE(Stored().allInterfaces);
    EXPECT_EQ(Stored().passwordHash, stored.passwordHash);

    {
        const auto dialog = MakeDialog();
        Get<QCheckBox>(*dialog, CRemoteViewDlg::kEnabledCheck).setChecked(false);
        ClickOk(*dialog);
    }
    EXPECT_FALSE(Stored().enabled);
    EXPECT_FALSE(station->Remote().Serving());
}

TEST_F(RemoteViewDlgTest, OwnCertificateFilesMustBeAPairThatLoads)
{
    StartStation();
    const TlsFiles own{dir.File("own.crt"), dir.File("own.key")};
    std::string problem;
    // Provides a loadable pair at the two paths; its fingerprint is compared at the end with the
    // one the station reports.
    const std::optional<TlsIdentity> made = StationTlsIdentity(own, problem);
    ASSERT_TRUE(made) << problem;

    const auto dialog = MakeDialog();
    Fill(*dialog, "18444", "keeper", "correct horse battery", "correct horse battery");
    Get<QRadioButton>(*dialog, CRemoteViewDlg::kOwnCertificateRadio).setChecked(true);
    Get<QLineEdit>(*dialog, CRemoteViewDlg::kCertificateField).setText(QString::fromStdString(own.certificatePath));
    // Only the key is wrong, so the refusal comes from the pair and not from the certificate path.
    Get<QLineEdit>(*dialog, CRemoteViewDlg::kKeyField).setText(QString::fromStdString(dir.File("missing.key")));
    ClickOk(*dialog);
    ASSERT_EQ(messages.Shown().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(messages.Shown()[0].text.rfind("The certificate cannot be used: cannot read ", 0), 0u);

    Get<QLineEdit>(*dialog, CRemoteViewDlg::kKeyField).setText(QString::fromStdString(own.keyPath));
    // The refused OK emptied the password field and no hash is stored yet, so the password must be
    // typed again.
    Get<QLineEdit>(*dialog, CRemoteViewDlg::kPasswordField).setText(QStringLiteral("correct horse battery"));
    Get<QLineEdit>(*dialog, CRemoteViewDlg::kConfirmField).setText(QStringLiteral("correct horse battery"));
    ClickOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored().certificateFile, own.certificatePath);
    EXPECT_EQ(station->Remote().Fingerprint(), made->fingerprint);
}

TEST_F(RemoteViewDlgTest, F1OpensTheManual)
{
    StartStation();
    const auto dialog = MakeDialog();
    // sendEvent delivers straight to the dialog and returns when it is handled, so neither focus
    // nor a visible window is needed, and the event can live on the stack.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &f1);
    EXPECT_EQ(manualOpened, 1);
}

} // namespace
