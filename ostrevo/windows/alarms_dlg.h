#pragma once
// The "Alarms" dialog (Options > Alarms...): the event command, with a Test button that
// runs the command as typed with a test event and shows how it ended and what it wrote,
// and which health alarms are on, each with its delay in seconds (the disk alarm has
// none). OK checks the command (at most 254 characters, a program and its arguments as
// the event command splits them), stores the settings and saves them. Modal over the main
// window only; window thread only.

#include "common/user_messages.h"
#include "ostrevo/settings/alarm_settings.h"
#include "ostrevo/shell/station.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <functional>
#include <optional>

class CAlarmsDlg : public QDialog {
public:
    // The Options menu's command.
    static constexpr int kCommand = 32791;
    // Control ids.
    static constexpr int kCommandField = 1301;
    static constexpr int kTestButton = 1302;
    static constexpr int kTestOutput = 1303;
    // The check box of alarm i (0 no picture, 1 frozen, 2 covered, 3 not recording,
    // 4 disk) is kAlarmCheck + i; the delay field of alarms 0..3 is kDelayField + i.
    static constexpr int kAlarmCheck = 1310;
    static constexpr int kDelayField = 1320;
    static constexpr int kOkButton = 1;
    static constexpr int kCancelButton = 2;
    static constexpr int kLongestCommand = 254;

    // owner: the main window. openManual may be empty. All outlive the dialog.
    CAlarmsDlg(Station& station, UserMessages& messages, QWidget& owner, std::function<void()> openManual);

    // Fills the controls and runs the dialog; rejected, after a message, when the settings
    // could not be had in time.
    int Open();
    // The stored settings into the controls; false, after a message, when the settings
    // could not be had in time.
    bool FillControls();

    QWidget* Control(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct AlarmRow {
        QCheckBox* on = nullptr;
        QSpinBox* delay = nullptr; // none for the disk alarm
    };

    void TestClicked();
    void OkClicked();
    // The settings as typed, or nothing after telling why they cannot be kept.
    std::optional<AlarmSettings> SettingsTyped();

    Station& station_;
    UserMessages& messages_;
    std::function<void()> openManual_;
    QLineEdit* command_;
    QPushButton* test_;
    QPlainTextEdit* output_;
    std::array<AlarmRow, 5> alarms_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
