// The Remote View dialog on a desktop (an X server with a window manager), driven from
// outside as a person drives it: Options > Remote View, the view turned on with a port,
// a user name and a password typed twice, OK; the station then answers a real HTTPS
// client with that login at once, and keeps only the password's hash.

#include "ostrevo/remote/remote_view_settings.h"
#include "support/free_port.h"
#include "support/remote_client.h"
#include "support/station_processes.h"
#include "support/wait_until.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLimitMs = XSession::kLimitMs;
const RemoteLogin kLogin{"keeper", "correct horse battery"};

TEST(RemoteViewOnADesktop, APersonTurnsTheRemoteViewOnAndABrowserLogsIn)
{
    const QStringList missing = XSession::MissingPrograms();
    if (!missing.isEmpty())
        GTEST_SKIP() << "not installed: " << missing.join(QStringLiteral(", ")).toStdString();
    XSession session;
    ASSERT_TRUE(session.Problem().isEmpty()) << session.Problem().toStdString();
    StationProcesses stations;
    stations.SeedStore(1, [](StationSettings&, StationPersistentState&) {});
    QProcess& station = stations.Start({}, session.ProgramEnvironment());
    const QString main = session.WaitForWindow(QStringLiteral("^Ostrevo 1"));
    ASSERT_FALSE(main.isEmpty()) << "no main window";

    ASSERT_TRUE(session.PressKeys(main, {QStringLiteral("alt+o")}));
    ASSERT_TRUE(session.Xdotool({QStringLiteral("key"), QStringLiteral("r")}).has_value());
    const QString dialog = session.WaitForWindow(QStringLiteral("^Remote View$"));
    ASSERT_FALSE(dialog.isEmpty()) << "no Remote View dialog; messages: " << stations.Errors(station);

    const int port = FreePort();
    const auto typeInto = [&](const QString& shortcut, const QString& text) {
        return session.PressKeys(dialog, {shortcut, QStringLiteral("ctrl+a")})
               && session.Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text})
                      .has_value();
    };
    // A click on "&Show the cameras", 12 x 11 of the dialog's 280 x 262 dialog units.
    const QSize pixels = session.Geometry(dialog).size();
    ASSERT_TRUE(session
                    .Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog,
                              QString::number(12 * pixels.width() / 280), QString::number(11 * pixels.height() / 262),
                              QStringLiteral("click"), QStringLiteral("1")})
                    .has_value());
    ASSERT_TRUE(typeInto(QStringLiteral("alt+p"), QString::number(port)));
    ASSERT_TRUE(typeInto(QStringLiteral("alt+u"), QString::fromStdString(kLogin.user)));
    ASSERT_TRUE(typeInto(QStringLiteral("alt+w"), QString::fromStdString(kLogin.password)));
    ASSERT_TRUE(typeInto(QStringLiteral("alt+a"), QString::fromStdString(kLogin.password)));
    session.Grab(dialog, ScreenshotFile(stations.File("remote-view.png")));
    ASSERT_TRUE(session.PressKeys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitUntil([&] { return session.Windows(QStringLiteral("^Remote View$")).isEmpty(); }, kLimitMs))
        << "the dialog stayed open; messages: " << stations.Errors(station);

    const QJsonObject status = RunRemoteClient(
        Joined({"get", "https://localhost:" + std::to_string(port) + "/status.json"}, LoginArguments(kLogin)));
    EXPECT_EQ(status["status"].toInt(), 200) << status["error"].toString().toStdString() << stations.Errors(station);
    EXPECT_EQ(RunRemoteClient({"get", "https://localhost:" + std::to_string(port) + "/"})["status"].toInt(), 401);

    EXPECT_EQ(StationProcesses::Stop(station), 0);
    EXPECT_EQ(stations.StoredValue(RemoteViewKeyPath(1), "Enabled"), 1);
    EXPECT_EQ(stations.StoredValue(RemoteViewKeyPath(1), "Port"), port);
    EXPECT_EQ(stations.Errors(station).find(kLogin.password), std::string::npos);
}

} // namespace
