// The alarms on a desktop (an X server with a window manager and a tray host), as a
// person meets them: a camera input that shows nothing marks the tray icon red, and
// Options > Alarms sets the event command, whose Test answers in the dialog.

#include "support/station_processes.h"
#include "support/wait_until.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLimitMs = XSession::kLimitMs;

// Pixels of a strong red in the lower right quarter, where the tray icon's alarm mark is
// drawn (the camera's own red light is in the upper right).
int MarkPixels(const QImage& picture)
{
    int red = 0;
    for (int y = picture.height() / 2; y < picture.height(); ++y) {
        for (int x = picture.width() / 2; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            red += colour.red() > 180 && colour.green() < 60 && colour.blue() < 60;
        }
    }
    return red;
}

TEST(AlarmsOnADesktop, APlainInputMarksTheTrayAndTheAlarmsDialogTestsTheCommand)
{
    const QStringList missing = XSession::MissingPrograms();
    if (!missing.isEmpty())
        GTEST_SKIP() << "not installed: " << missing.join(QStringLiteral(", ")).toStdString();
    XSession session;
    ASSERT_TRUE(session.Problem().isEmpty()) << session.Problem().toStdString();
    StationProcesses stations;
    // The simulated capture card's input 1 is one plain colour: covered after a second.
    stations.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.DeviceSerial = "simulated:Simulated Capture Card";
        settings.VideoFormat = "320x240 24 bit";
        settings.InputPin = 1;
        settings.SaveEvery = 200;
        settings.Alarms.AlarmCovered = 1;
        state.VideoOn = 1;
        state.CamView = 1;
    });
    QProcess& station = stations.Start({}, session.ProgramEnvironment());
    const QString main = session.WaitForWindow(QStringLiteral("^Ostrevo 1"));
    ASSERT_FALSE(main.isEmpty()) << "no main window " << stations.Errors(station);

    QStringList icons;
    ASSERT_TRUE(WaitUntil([&] { return !(icons = session.SmallWindowsOf(QStringLiteral("ostrevo"))).isEmpty(); }, kLimitMs))
        << "no tray icon";
    ASSERT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "Camera 1A: covered or blind") == 1; }, kLimitMs))
        << stations.Errors(station);
    EXPECT_TRUE(WaitUntil([&] {
        return MarkPixels(session.Grab(icons.front(), ScreenshotFile(stations.File("alarm-tray.png")))) > 10;
    }, kLimitMs)) << "the tray icon carries no red mark";
    session.Grab(main, ScreenshotFile(stations.File("alarm-main.png")));

    // Options > Alarms…: a command typed, tested and kept.
    ASSERT_TRUE(session.PressKeys(main, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(session.Xdotool({QStringLiteral("key"), QStringLiteral("a")}).has_value());
    const QString dialog = session.WaitForWindow(QStringLiteral("^Alarms$"));
    ASSERT_FALSE(dialog.isEmpty()) << "Options > Alarms showed no dialog";
    ASSERT_TRUE(session.PressKeys(dialog, {QStringLiteral("alt+p")}));
    ASSERT_TRUE(session.Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                                 QStringLiteral("printenv OSTREVO_EVENT")})
                    .has_value());
    ASSERT_TRUE(session.PressKeys(dialog, {QStringLiteral("alt+t")}));
    EXPECT_TRUE(WaitUntil([&] { return stations.ErrorCount(station, "Event command for test 1 exited with 0.") == 1; },
                          kLimitMs))
        << stations.Errors(station);
    session.Grab(dialog, ScreenshotFile(stations.File("alarms-dialog.png")));
    ASSERT_TRUE(session.PressKeys(dialog, {QStringLiteral("Return")}));
    EXPECT_TRUE(WaitUntil([&] { return session.Windows(QStringLiteral("^Alarms$")).isEmpty(); }, kLimitMs));
    EXPECT_EQ(StationProcesses::Stop(station), 0);

    CRegistryStore store(stations.StorePath(), CRegistryStore::Access::ReadOnly);
    store.SetRootKey(CRegistryStore::kLocalMachine);
    ASSERT_TRUE(store.OpenKey(ProgramKeyPath(1), false));
    EXPECT_EQ(store.ReadString("EventCommand", ""), "printenv OSTREVO_EVENT");
}

} // namespace
