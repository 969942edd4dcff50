// The Alarms dialog over a real station: the stored settings shown, OK storing and saving
// what was typed and handing it to the alarms, a command that cannot be split refused,
// and the Test button showing what the command returned.

#include "ostrevo/windows/alarms_dlg.h"

#include "support/in_process_station.h"
#include "support/recording_display.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// A station is started on stored alarm settings and the dialog is filled from it; the tests then
// work the controls by id and check the dialog, the settings in the store's file and the running
// station's alarms. StartStation has to come first in a test, since it makes both the station and
// the dialog. Stored opens the store anew, so it sees what was saved and not what the dialog or
// the station holds in memory.
class AlarmsDlgTest : public InProcessStationTest<RecordingDisplay> {
protected:
    void StartStation(const AlarmSettings& stored)
    {
        SeedStore([&](StationSettings& settings, StationPersistentState&) { settings.Alarms = stored; });
        MakeStation().Start("ostrevo");
        // The dialog is built after the seeded settings have been loaded, so that FillControls
        // does not run before the station has them.
        ASSERT_TRUE(WaitUntil([&] { return station->SettingsLoaded(); }));
        dialog = std::make_unique<CAlarmsDlg>(*station, messages, owner, [] {});
        ASSERT_TRUE(dialog->FillControls());
    }
    template <typename Control>
    Control& Get(int id)
    {
        // The cast is unchecked, so Control has to be the class of the widget behind the id.
        return *static_cast<Control*>(dialog->Control(id));
    }
    AlarmSettings Stored() const
    {
        CRegistryStore store(StorePath(), CRegistryStore::Access::ReadOnly);
        StationSettings settings;
        LoadSettings(store, settings);
        return settings.Alarms;
    }

    QWidget owner;
    std::unique_ptr<CAlarmsDlg> dialog;
};

TEST_F(AlarmsDlgTest, ShowsTheStoredSettingsAndStoresWhatIsTyped)
{
    AlarmSettings stored;
    stored.EventCommand = "/usr/bin/logger -t cameras";
    // Zero turns an alarm off and a positive number is its delay: this one shows as an unchecked
    // box with a disabled delay field, while 90 shows as a delay of 90.
    stored.AlarmFrozen = 0;
    stored.AlarmCovered = 90;
    StartStation(stored);
    EXPECT_EQ(Get<QLineEdit>(CAlarmsDlg::kCommandField).text(), "/usr/bin/logger -t cameras");
    // The alarm's number is added to the id of the first control of its kind: 0 is no picture, 1
    // frozen, 2 covered.
    EXPECT_TRUE(Get<QCheckBox>(CAlarmsDlg::kAlarmCheck + 0).isChecked());
    // The test stores no value for this alarm, so 30 is the default.
    EXPECT_EQ(Get<QSpinBox>(CAlarmsDlg::kDelayField + 0).value(), 30);
    EXPECT_FALSE(Get<QCheckBox>(CAlarmsDlg::kAlarmCheck + 1).isChecked());
    EXPECT_FALSE(Get<QSpinBox>(CAlarmsDlg::kDelayField + 1).isEnabled());
    EXPECT_EQ(Get<QSpinBox>(CAlarmsDlg::kDelayField + 2).value(), 90);
    EXPECT_TRUE(Get<QCheckBox>(CAlarmsDlg::kAlarmCheck + 4).isChecked());

    Get<QLineEdit>(CAlarmsDlg::kCommandField).setText("notify-cameras 'front door'");
    Get<QCheckBox>(CAlarmsDlg::kAlarmCheck + 1).setChecked(true);
    Get<QSpinBox>(CAlarmsDlg::kDelayField + 1).setValue(120);
    Get<QCheckBox>(CAlarmsDlg::kAlarmCheck + 3).setChecked(false);
    Get<QCheckBox>(CAlarmsDlg::kAlarmCheck + 4).setChecked(false);
    Get<QPushButton>(CAlarmsDlg::kOkButton).click();

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.Shown().empty());
    const AlarmSettings saved = Stored();
    EXPECT_EQ(saved.EventCommand, "notify-cameras 'front door'");
    EXPECT_EQ(saved.AlarmNoPicture, 30);
    EXPECT_EQ(saved.AlarmFrozen, 120);
    EXPECT_EQ(saved.AlarmCovered, 90);
    // Unchecking a box is stored as a delay of 0, whatever its field showed.
    EXPECT_EQ(saved.AlarmNotRecording, 0);
    EXPECT_EQ(saved.AlarmDisk, 0);
    // The running station has the new command at once, without a restart.
    EXPECT_EQ(station->Alarms().CommandLine(), "notify-cameras 'front door'");
}

TEST_F(AlarmsDlgTest, ACommandThatCannotBeSplitIsRefused)
{
    StartStation({});
    // The single quote has no partner, so the end of the argument cannot be told.
    Get<QLineEdit>(CAlarmsDlg::kCommandField).setText("notify 'unclosed");
    Get<QPushButton>(CAlarmsDlg::kOkButton).click();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, "Invalid Value");
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored().EventCommand, "");
}

TEST_F(AlarmsDlgTest, TestShowsWhatTheCommandReturned)
{
    StartStation({});
    // The single quotes keep the script whole as one argument, so that sh itself expands the two
    // variables, which the Test button sets to "test" and "1".
    Get<QLineEdit>(CAlarmsDlg::kCommandField).setText("sh -c 'echo \"$OSTREVO_EVENT $OSTREVO_CAMERA\"; exit 4'");
    Get<QPushButton>(CAlarmsDlg::kTestButton).click();
    // The click returns while the command is still running. The button stays disabled until the
    // command's result is shown, which makes it the sign to wait for.
    EXPECT_FALSE(Get<QPushButton>(CAlarmsDlg::kTestButton).isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Get<QPushButton>(CAlarmsDlg::kTestButton).isEnabled(); }));
    EXPECT_EQ(Get<QPlainTextEdit>(CAlarmsDlg::kTestOutput).toPlainText(), "The command exited with 4.\ntest 1\n");
    // A person's look at the dialog as it answered.
    if (const QString folder = qEnvironmentVariable("TEST_SCREENSHOT_DIR"); !folder.isEmpty()) {
        dialog->show();
        EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/alarms-dialog.png")));
    }
}

} // namespace
