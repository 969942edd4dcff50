// The station's tray icon in a StatusNotifierItem tray (the kind KDE Plasma, GNOME with
// the AppIndicator extension and current XFCE and LXQt panels have), driven from outside
// as a person drives it: a station started hidden reaches its device setup through the
// icon's menu, comes back with a click on its icon, at its layout's size, and after the
// close box hid it again, with a double-click.

#include "status_notifier_host.h"
#include "support/station_processes.h"
#include "support/wait_until.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kLimitMs = XSession::kLimitMs;
// The one-camera layout without a video yet.
constexpr QSize kOneCameraWindow{348, 388};

class StationInAStatusNotifierTray : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QStringList missing = XSession::MissingPrograms() + StatusNotifierHost::Missing();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.join(QStringLiteral(", ")).toStdString();
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Problem().isEmpty()) << session_->Problem().toStdString();
        tray_ = std::make_unique<StatusNotifierHost>(session_->ProgramEnvironment().at(QStringLiteral("DISPLAY")));
        ASSERT_TRUE(tray_->Problem().isEmpty()) << tray_->Problem().toStdString();
        stations_.SeedStore(1, [](StationSettings&, StationPersistentState& state) { state.CamView = 1; });
    }

    std::map<QString, QString> StationEnvironment() const
    {
        std::map<QString, QString> environment = session_->ProgramEnvironment();
        for (const auto& [name, value] : tray_->Environment())
            environment[name] = value;
#ifdef __SANITIZE_ADDRESS__
        // Qt's StatusNotifierItem tray keeps its D-Bus objects, and a block GLib hands
        // it, to the process end; the station's own leaks are checked by the station
        // process tests without this tray.
        environment[QStringLiteral("ASAN_OPTIONS")] = QStringLiteral("detect_leaks=0");
#endif
        return environment;
    }

    // The middle of the first icon in the host's bar, once an icon is drawn there.
    std::optional<QPoint> FirstIcon() const
    {
        const QString bar = session_->WaitForWindow(QStringLiteral("^gtk-sni-tray-standalone$"));
        if (bar.isEmpty())
            return std::nullopt;
        const QRect place = session_->Geometry(bar);
        const QRect icon(0, 0, place.height(), place.height());
        const bool drawn = WaitUntil([&] {
            const QImage picture = session_->Grab(bar, ScreenshotFile(stations_.File("status-notifier-bar.png")));
            if (picture.isNull())
                return false;
            const QRgb background = picture.pixel(picture.width() - 1, 0);
            for (int y = icon.top(); y <= icon.bottom() && y < picture.height(); ++y)
                for (int x = icon.left(); x <= icon.right() && x < picture.width(); ++x)
                    if (picture.pixel(x, y) != background)
                        return true;
            return false;
        }, kLimitMs);
        if (!drawn)
            return std::nullopt;
        return place.topLeft() + icon.center();
    }

    bool MainWindowShown() const { return !session_->Windows(QStringLiteral("^Ostrevo 1")).isEmpty(); }

    // The host's windows shown: its bar, and the icon's menu while it is open.
    int HostWindows() const
    {
        return static_cast<int>(session_
                                    ->Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--classname"), QStringLiteral("gtk-sni-tray-standalone")})
                                    .value_or(QString())
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                    .size());
    }

    StationProcesses stations_;
    std::unique_ptr<XSession> session_;
    std::unique_ptr<StatusNotifierHost> tray_;
};

TEST_F(StationInAStatusNotifierTray, AHiddenStationIsReachedThroughItsIconsMenuAndRestoredByAClickOrADoubleClick)
{
    QProcess& station = stations_.Start({QStringLiteral("-m")}, StationEnvironment());
    const std::optional<QPoint> icon = FirstIcon();
    ASSERT_TRUE(icon.has_value()) << "no icon in the tray " << stations_.Errors(station);
    EXPECT_FALSE(MainWindowShown());

    // The icon's menu reaches the main window's commands while the window stays hidden:
    // Help, View, Options, Device > Select Device.
    const int hostWindows = HostWindows();
    ASSERT_TRUE(session_->Xdotool({QStringLiteral("mousemove"), QString::number(icon->x()), QString::number(icon->y()),
                                   QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(WaitUntil([&] { return HostWindows() > hostWindows; }, kLimitMs)) << "the icon shows no menu";
    ASSERT_TRUE(session_->Xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"),
                                   QStringLiteral("Return")}));
    const QString device = session_->WaitForWindow(QStringLiteral("^Video Device Setup$"));
    ASSERT_FALSE(device.isEmpty()) << "Device > Select Device in the icon's menu showed no device setup window";
    EXPECT_FALSE(MainWindowShown());
    ASSERT_TRUE(session_->PressKeys(device, {QStringLiteral("alt+F4")}));
    ASSERT_TRUE(WaitUntil([&] { return session_->Windows(QStringLiteral("^Video Device Setup$")).isEmpty(); }, kLimitMs));

    ASSERT_TRUE(session_->Click(*icon));
    const QString main = session_->WaitForWindow(QStringLiteral("^Ostrevo 1"));
    ASSERT_FALSE(main.isEmpty()) << "a click on the icon did not restore the window";
    // Laid out while hidden, before the window had a frame: shown, the frame is counted.
    EXPECT_TRUE(WaitUntil([&] { return session_->OuterSize(main) == kOneCameraWindow; }, kLimitMs));
    session_->Grab(main, ScreenshotFile(stations_.File("restored-from-status-notifier.png")));

    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("alt+F4")}));
    ASSERT_TRUE(WaitUntil([&] { return !MainWindowShown(); }, kLimitMs)) << "the close box did not hide the window";
    ASSERT_TRUE(session_->DoubleClick(*icon));
    EXPECT_FALSE(session_->WaitForWindow(QStringLiteral("^Ostrevo 1")).isEmpty())
        << "a double-click on the icon did not restore the window";
    EXPECT_EQ(StationProcesses::Stop(station), 0) << stations_.Errors(station);
}

} // namespace
