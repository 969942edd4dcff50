/*
 * Edits a copy of the alarm settings: opening the dialog fills the controls from the stored group,
 * and nothing is written back until OK has passed the checks on what was typed. Reading and
 * storing each hold the settings lock just long enough to copy the group, and a lock that is not
 * had ends the step with a message. A delay of 0 stands for an alarm that is off, in both
 * directions. Test bypasses the stored settings: it gives the typed text to the station's event
 * command and shows the result from a callback, which may come after the dialog is gone.
 */
#include "ostrevo/windows/alarms_dlg.h"

#include "ostrevo/alarms/command_split.h"
#include "ostrevo/windows/manual_key.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <variant>

namespace {

constexpr const char* kAlarmsCaption = "Alarms";
// Also the index of the disk alarm's row, which comes right after the delayed ones.
constexpr int kDelayed = 4; // alarms with a delay: all but the disk alarm

// The order is the alarm index that the rows, the control ids and the delay arrays share, so
// moving a label alone would attach it to another alarm's setting.
const std::array<const char*, 5> kAlarmLabels{
    "&No picture (the device failed, was unplugged or reconnects) for",
    "&Frozen picture (every frame the same) for",
    "&Covered or blind (no detail anywhere) for",
    "Not &recording (no image saved) for at least",
    "Dis&k problem (a save failed with room on the disk, or the disk floor cut the retention)",
};

std::string ResultText(const EventCommand::Result& result)
{
    if (!result.started)
        return "The command could not be started: " + result.problem + ".";
    // The time limit is tested before the crash, so a result that carries both marks is told as a
    // timeout.
    std::string text = result.timedOut ? "The command was ended after the time limit."
                       : result.crashed ? "The command crashed."
                                        : "The command exited with " + std::to_string(result.exitCode) + ".";
    if (!result.output.empty())
        text += "\n" + result.output;
    return text;
}

} // namespace

// The widgets are made with Qt parents that delete them, so the raw pointers kept here own
// nothing.
CAlarmsDlg::CAlarmsDlg(Station& station, UserMessages& messages, QWidget& owner, std::function<void()> openManual)
    : QDialog(&owner), station_(station), messages_(messages), openManual_(std::move(openManual))
{
    setWindowTitle(QString::fromLatin1(kAlarmsCaption));
    auto* layout = new QVBoxLayout(this);

    auto* commandBox = new QGroupBox(QStringLiteral("Event command"), this);
    auto* commandLayout = new QGridLayout(commandBox);
    auto* commandLabel = new QLabel(
        QStringLiteral("&Program and arguments, run without a shell when an alarm starts or ends and when motion "
                       "starts or ends (the event is in its environment and on its input):"),
        commandBox);
    commandLabel->setWordWrap(true);
    command_ = new QLineEdit(commandBox);
    command_->setMaxLength(kLongestCommand);
    commandLabel->setBuddy(command_);
    test_ = new QPushButton(QStringLiteral("&Test"), commandBox);
    output_ = new QPlainTextEdit(commandBox);
    output_->setReadOnly(true);
    output_->setPlaceholderText(QStringLiteral("What the command returns when tested"));
    output_->setFixedHeight(90);
    commandLayout->addWidget(commandLabel, 0, 0, 1, 2);
    commandLayout->addWidget(command_, 1, 0);
    commandLayout->addWidget(test_, 1, 1);
    commandLayout->addWidget(output_, 2, 0, 1, 2);
    layout->addWidget(commandBox);

    auto* alarmBox = new QGroupBox(QStringLiteral("Alarms"), this);
    auto* alarmLayout = new QGridLayout(alarmBox);
    for (int i = 0; i < static_cast<int>(alarms_.size()); ++i) {
        AlarmRow& row = alarms_[i];
        row.on = new QCheckBox(QString::fromUtf8(kAlarmLabels[i]), alarmBox);
        alarmLayout->addWidget(row.on, i, 0);
        // The disk row ends here with a null delay, so loops over the delay fields must stop at
        // kDelayed.
        if (i >= kDelayed)
            continue;
        row.delay = new QSpinBox(alarmBox);
        row.delay->setRange(1, AlarmSettings::kLongestDelaySeconds);
        row.delay->setSuffix(QStringLiteral(" s"));
        alarmLayout->addWidget(row.delay, i, 1);
        connect(row.on, &QCheckBox::toggled, row.delay, &QSpinBox::setEnabled);
    }
    layout->addWidget(alarmBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(test_, &QPushButton::clicked, this, &CAlarmsDlg::TestClicked);
    connect(ok_, &QPushButton::clicked, this, &CAlarmsDlg::OkClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

int CAlarmsDlg::Open()
{
    return FillControls() ? exec() : QDialog::Rejected;
}

bool CAlarmsDlg::FillControls()
{
    AlarmSettings settings;
    {
        // The settings are copied inside this block, so the lock is already released when the
        // controls are filled.
        const auto lock = station_.Settings().Lock();
        if (!lock) {
            messages_.Show("The settings are in use by the station and could not be read. Please try again.", kAlarmsCaption,
                           MessageIcon::Warning);
            return false;
        }
        settings = station_.Settings().Alarms;
    }
    command_->setText(QString::fromStdString(settings.EventCommand));
    const std::array<int32_t, kDelayed> delays{settings.AlarmNoPicture, settings.AlarmFrozen, settings.AlarmCovered,
                                               settings.AlarmNotRecording};
    const AlarmSettings defaults;
    const std::array<int32_t, kDelayed> defaultDelays{defaults.AlarmNoPicture, defaults.AlarmFrozen,
                                                      defaults.AlarmCovered, defaults.AlarmNotRecording};
    // A stored 0 leaves the box unchecked and a stored 15 checks it and shows 15. The spin box
    // limits what it is given to its range, so a stored delay above kLongestDelaySeconds shows as
    // that limit, and OK would then store the limit.
    for (int i = 0; i < kDelayed; ++i) {
        alarms_[i].on->setChecked(delays[i] > 0);
        // An alarm that is off shows the delay it would have when turned on.
        alarms_[i].delay->setValue(delays[i] > 0 ? delays[i] : defaultDelays[i]);
        // Set by hand because toggled is emitted only on a change: a new box is unchecked already,
        // so an alarm stored as off would otherwise leave its delay field enabled.
        alarms_[i].delay->setEnabled(delays[i] > 0);
    }
    alarms_[kDelayed].on->setChecked(settings.AlarmDisk != 0);
    return true;
}

QWidget* CAlarmsDlg::Control(int controlId) const
{
    if (controlId == kCommandField)
        return command_;
    if (controlId == kTestButton)
        return test_;
    if (controlId == kTestOutput)
        return output_;
    if (controlId == kOkButton)
        return ok_;
    if (controlId == kCancelButton)
        return cancel_;
    // The offset from the first id is the row: 1312 gives the check box of row 2, and 1314 that of
    // the disk alarm. The delay ids stop one row earlier, so 1323 is the last and 1324 finds
    // nothing.
    if (controlId >= kAlarmCheck && controlId < kAlarmCheck + static_cast<int>(alarms_.size()))
        return alarms_[controlId - kAlarmCheck].on;
    if (controlId >= kDelayField && controlId < kDelayField + kDelayed)
        return alarms_[controlId - kDelayField].delay;
    return nullptr;
}

void CAlarmsDlg::TestClicked()
{
    StationEvent event;
    event.type = StationEventType::Test;
    event.cameraNumber = station_.CameraNumber();
    event.device = station_.Device().VideoDeviceName();
    event.text = "Test of the event command";
    event.time = std::chrono::system_clock::now();
    event.image = station_.Alarms().Monitor().NewestImage(0);

    // Shown before the run: a command that cannot be split answers at once.
    output_->setPlainText(QStringLiteral("Running…"));
    // Disabled before the run for the same reason: the callback enables the button again, and
    // disabling it after an immediate answer would leave it off.
    test_->setEnabled(false);
    // The pointer turns null when the dialog is destroyed, so the callback can tell; capturing
    // this alone would leave it with a dangling pointer.
    QPointer<CAlarmsDlg> dialog(this);
    const bool started = station_.Alarms().Command().RunTest(
        command_->text().trimmed().toStdString(), event, [dialog](const EventCommand::Result& result) {
            // The dialog may have closed while the command ran.
            if (!dialog)
                return;
            dialog->output_->setPlainText(QString::fromStdString(ResultText(result)));
            dialog->test_->setEnabled(true);
        });
    // A test started from an earlier dialog still runs; its answer goes nowhere.
    if (!started) {
        output_->setPlainText(QStringLiteral("An earlier test still runs; try again when it has ended."));
        test_->setEnabled(true);
    }
}

std::optional<AlarmSettings> CAlarmsDlg::SettingsTyped()
{
    AlarmSettings settings;
    settings.EventCommand = command_->text().trimmed().toStdString();
    // The field's own limit counts UTF-16 units while this size counts UTF-8 bytes: 130 letters of
    // two bytes each fit the field but make 260 here and are refused.
    if (settings.EventCommand.size() > static_cast<size_t>(kLongestCommand)) {
        messages_.Show("The event command is longer than 254 characters.", "Invalid Value", MessageIcon::Warning);
        return std::nullopt;
    }
    // An empty command is valid and skips the split; the alarms can be set without one.
    if (!settings.EventCommand.empty()) {
        const auto split = SplitCommandLine(settings.EventCommand);
        if (const std::string* problem = std::get_if<std::string>(&split)) {
            messages_.Show("The event command cannot be split into a program and its arguments: " + *problem + ".",
                           "Invalid Value", MessageIcon::Warning);
            return std::nullopt;
        }
    }
    // An unchecked alarm gives 0 whatever its field shows. A delay of 20 typed and then switched
    // off is therefore not kept, and the next opening shows the default delay instead.
    const auto delay = [this](int i) { return alarms_[i].on->isChecked() ? alarms_[i].delay->value() : 0; };
    settings.AlarmNoPicture = delay(0);
    settings.AlarmFrozen = delay(1);
    settings.AlarmCovered = delay(2);
    settings.AlarmNotRecording = delay(3);
    settings.AlarmDisk = alarms_[kDelayed].on->isChecked() ? 1 : 0;
    return settings;
}

void CAlarmsDlg::OkClicked()
{
    // Checked before the lock is taken, so no message about a bad value is shown while the
    // settings are held. On this return and on a failed lock the dialog stays open with what was
    // typed.
    const std::optional<AlarmSettings> typed = SettingsTyped();
    if (!typed)
        return;
    {
        const auto lock = station_.Settings().Lock();
        if (!lock) {
            messages_.Show("The settings are in use by the station and could not be stored. Please try again.",
                           kAlarmsCaption, MessageIcon::Warning);
            return;
        }
        station_.Settings().Alarms = *typed;
    }
    // Runs after the block above has released the lock, so the save and the workers' reload do not
    // start with the dialog still holding the settings.
    station_.SaveAndReloadSettings();
    accept();
}

void CAlarmsDlg::keyPressEvent(QKeyEvent* event)
{
    if (!OpenManualOnF1(event, openManual_))
        QDialog::keyPressEvent(event);
}
