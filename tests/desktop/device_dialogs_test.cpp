// The device setup window and the multiplexer dialog on a desktop (an X server with a
// window manager and a tray host), driven from outside as a person drives them: F2, the
// simulated capture card chosen and initialised with its live preview, Options >
// Multiplexing with three inputs ticked, and the main window then showing four panes of
// which the three ticked ones are live.

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/station_processes.h"
#include "support/wait_until.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLimitMs = XSession::kLimitMs;
constexpr QRgb kInactivePane = 0x404040;
// The multiplexer dialog's size in dialog units.
constexpr QSize kMuxerUnits{208, 178};

class DeviceDialogsOnADesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QStringList missing = XSession::MissingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.join(QStringLiteral(", ")).toStdString();
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Problem().isEmpty()) << session_->Problem().toStdString();
        ASSERT_TRUE(EnsureGstInitialized());
        realDevices_ = static_cast<int>(EnumerateMonitoredDevices().size());
        // A station that has never run a device.
        stations_.SeedStore(1, [](StationSettings&, StationPersistentState&) {});
    }

    QString WaitForWindow(const QString& titlePattern) const { return session_->WaitForWindow(titlePattern); }
    std::string Shot(const char* name) const { return ScreenshotFile(stations_.File(name)); }

    // Clicks a point of a dialog given in its dialog units, scaled by the dialog's size.
    bool ClickDialogPoint(const QString& dialog, QSize pixels, QSize units, QPoint at) const
    {
        const QPoint point(at.x() * pixels.width() / units.width(), at.y() * pixels.height() / units.height());
        return session_->Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog,
                                  QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
                                  QStringLiteral("1")})
            .has_value();
    }

    StationProcesses stations_;
    std::unique_ptr<XSession> session_;
    int realDevices_ = 0;
};

// The colour inside a pane of the four-camera layout (slot 0..3) in a grab of the main
// window: the panes are 322 × 242 at x 5 and 332, y 10 and 335 of the client area, which
// begins under the menu bar; the point taken lies inside the pane for any menu bar
// lower than 100 px.
QRgb PaneColour(const QImage& window, int slot)
{
    const QPoint inside((slot % 2 == 0 ? 5 : 332) + 161, (slot < 2 ? 10 : 335) + 140);
    return window.pixel(inside) & 0xffffff;
}

bool Near(QRgb colour, QRgb expected)
{
    return std::abs(qRed(colour) - qRed(expected)) < 40 && std::abs(qGreen(colour) - qGreen(expected)) < 40
           && std::abs(qBlue(colour) - qBlue(expected)) < 40;
}

TEST_F(DeviceDialogsOnADesktop, APersonInitialisesTheCardAndMultiplexesThreeInputs)
{
    QProcess& station = stations_.Start({}, session_->ProgramEnvironment());
    const QString main = WaitForWindow(QStringLiteral("^Ostrevo 1"));
    ASSERT_FALSE(main.isEmpty()) << "no main window";

    // F2; the device list has the keyboard: the card stands after the machine's devices
    // and the simulated camera. Alt+I is "&Initialize".
    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("F2")}));
    const QString device = WaitForWindow(QStringLiteral("^Video Device Setup$"));
    ASSERT_FALSE(device.isEmpty()) << "F2 showed no device setup window";
    QStringList toTheCard;
    for (int i = 0; i <= realDevices_; ++i)
        toTheCard << QStringLiteral("Down");
    ASSERT_TRUE(session_->PressKeys(device, toTheCard));
    ASSERT_TRUE(session_->PressKeys(device, {QStringLiteral("alt+i")}));
    // The preview area (the upper part of the window) shows the card's colour bars.
    EXPECT_TRUE(WaitUntil([&] {
        const QImage shot = session_->Grab(device, Shot("device-setup-running.png"));
        return !shot.isNull() && (shot.pixel(shot.width() / 2, shot.height() / 3) & 0xffffff) != 0;
    }, kLimitMs)) << "no live preview" << stations_.Errors(station);

    // Options > Multiplexing; clicks on "&Enable Video Muxing" and "Input &1" to "Input &3"
    // tick them (their shortcut keys would tick them only a moment later, after Enter);
    // Enter is OK.
    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(session_->Xdotool({QStringLiteral("key"), QStringLiteral("m")}).has_value());
    const QString muxer = WaitForWindow(QStringLiteral("^Muliplexer / Demulitplexer Options$"));
    ASSERT_FALSE(muxer.isEmpty()) << "no multiplexer dialog; messages: " << stations_.Errors(station);
    const QSize muxerSize = session_->Geometry(muxer).size();
    for (const QPoint box : {QPoint(80, 48), QPoint(79, 77), QPoint(79, 87), QPoint(79, 97)})
        ASSERT_TRUE(ClickDialogPoint(muxer, muxerSize, kMuxerUnits, box));
    session_->Grab(muxer, Shot("multiplexer.png"));
    ASSERT_TRUE(session_->PressKeys(muxer, {QStringLiteral("Return")}));
    EXPECT_TRUE(WaitUntil([&] { return session_->Windows(QStringLiteral("^Muliplexer")).isEmpty(); }, kLimitMs));

    // Four panes: input 1's colour bars, input 2's plain red, input 3's green with its
    // ball, and slot D idle.
    EXPECT_TRUE(WaitUntil([&] {
        const QImage shot = session_->Grab(main, Shot("main-multiplexed.png"));
        if (shot.isNull())
            return false;
        return PaneColour(shot, 0) != kInactivePane && Near(PaneColour(shot, 1), 0xff0000)
               && Near(PaneColour(shot, 2), 0x00ff00) && PaneColour(shot, 3) == kInactivePane;
    }, kLimitMs)) << "the three ticked inputs are not live in the four-camera layout";

    EXPECT_EQ(StationProcesses::Stop(station), 0);
    EXPECT_EQ(stations_.StoredValue(ProgramKeyPath(1), "EnableMux"), 1);
    EXPECT_EQ(stations_.StoredValue(ProgramKeyPath(1), "CamView"), 4);
}

} // namespace
