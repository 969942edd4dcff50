// The station on a desktop (an X server with a window manager and a tray host), driven
// from outside as a person drives it: the live pane, F2, the close box hiding the window
// to the tray while the archive grows, a double-click on the tray icon, double-clicks on
// the caption stepping the layout in place, File > Exit saving the settings, and a
// camera's options switching its archive on while the device setup window stays usable.

#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/monitored_devices.h"
#include "support/archive_files.h"
#include "support/station_processes.h"
#include "support/wait_until.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

namespace {

constexpr int kLimitMs = XSession::kLimitMs;

// The inside of the pane in a grab of the main window, clear of the menu bar above and
// the texts below whatever the menu bar's height.
QImage PaneInside(const QImage& window)
{
    return window.copy(QRect(20, 60, 600, 380));
}

// The pane shows a picture, not the dark grey of a pane without one.
bool ShowsAPicture(const QImage& window)
{
    const QImage pane = PaneInside(window);
    int grey = 0;
    for (int y = 0; y < pane.height(); y += 8) {
        for (int x = 0; x < pane.width(); x += 8)
            grey += (pane.pixel(x, y) & 0xffffff) == 0x404040;
    }
    return grey < (pane.width() / 8) * (pane.height() / 8) / 2;
}

class StationOnADesktop : public ::testing::Test {
protected:
    // Slot A's archiving as the test wants it before the station starts.
    virtual bool ArchivingAtStart() const { return true; }

    void SetUp() override
    {
        const QStringList missing = XSession::MissingPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.join(QStringLiteral(", ")).toStdString();
        session_ = std::make_unique<XSession>();
        ASSERT_TRUE(session_->Problem().isEmpty()) << session_->Problem().toStdString();
        ASSERT_TRUE(EnsureGstInitialized());
        const int realDevices = static_cast<int>(EnumerateMonitoredDevices().size());
        stations_.SeedStore(1, [&](StationSettings& settings, StationPersistentState& state) {
            settings.Device = realDevices; // the simulated camera
            settings.VideoFormat = "640x480 24 bit";
            settings.SaveEvery = 200;
            settings.Cameras[0].EnableArchving = ArchivingAtStart() ? 1 : 0;
            state.VideoOn = 1;
            state.CamView = 1;
        });
    }

    QString WaitForWindow(const QString& titlePattern) const { return session_->WaitForWindow(titlePattern); }
    size_t ArchivedFiles() const { return ListArchiveNames(stations_.Archive(1, 'A'), 1, 'A').size(); }
    std::string Shot(const char* name) const { return ScreenshotFile(stations_.File(name)); }

    // Waits for the main window to show a live picture; its id, or empty.
    QString WaitForLiveMainWindow() const
    {
        const QString main = WaitForWindow(QStringLiteral("^Ostrevo 1"));
        if (main.isEmpty())
            return {};
        const bool live = WaitUntil([&] {
            const QImage picture = session_->Grab(main, Shot("main-live.png"));
            return !picture.isNull() && ShowsAPicture(picture);
        }, kLimitMs);
        return live ? main : QString();
    }

    StationProcesses stations_;
    std::unique_ptr<XSession> session_;
};

TEST_F(StationOnADesktop, APersonSeesTheCameraHidesTheWindowToTheTrayAndExits)
{
    QProcess& station = stations_.Start({}, session_->ProgramEnvironment());
    const QString main = WaitForWindow(QStringLiteral("^Ostrevo 1"));
    ASSERT_FALSE(main.isEmpty()) << "no main window";

    // A live pane: the ball moves between two pictures a moment apart.
    QImage first;
    ASSERT_TRUE(WaitUntil([&] {
        first = session_->Grab(main, Shot("main-first.png"));
        return !first.isNull() && ShowsAPicture(first) && ArchivedFiles() > 0;
    }, kLimitMs)) << stations_.Errors(station);
    EXPECT_TRUE(WaitUntil([&] {
        const QImage later = session_->Grab(main, Shot("main-later.png"));
        return !later.isNull() && PaneInside(later) != PaneInside(first);
    }, kLimitMs)) << "the pane does not change";

    // F2: the device setup window, 25 px right of and below the main window.
    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("F2")}));
    const QString device = WaitForWindow(QStringLiteral("^Video Device Setup$"));
    ASSERT_FALSE(device.isEmpty()) << "F2 showed no device setup window";
    EXPECT_EQ(session_->Geometry(device).topLeft() - session_->Geometry(main).topLeft(), QPoint(25, 25));
    session_->Grab(device, Shot("device-setup.png"));
    ASSERT_TRUE(session_->PressKeys(device, {QStringLiteral("alt+F4")}));
    EXPECT_TRUE(WaitUntil([&] { return session_->Windows(QStringLiteral("^Video Device Setup$")).isEmpty(); }, kLimitMs));

    // The close box hides the window to the tray; the station archives on.
    const QRect placeBefore = session_->Geometry(main);
    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("alt+F4")}));
    ASSERT_TRUE(WaitUntil([&] { return session_->Windows(QStringLiteral("^Ostrevo 1")).isEmpty(); }, kLimitMs));
    const size_t archivedWhenHidden = ArchivedFiles();
    EXPECT_TRUE(WaitUntil([&] { return ArchivedFiles() >= archivedWhenHidden + 3; }, kLimitMs));
    EXPECT_EQ(station.state(), QProcess::Running);

    // A double-click on the tray icon brings it back where it was.
    QStringList icons;
    ASSERT_TRUE(WaitUntil([&] { return !(icons = session_->SmallWindowsOf(QStringLiteral("ostrevo"))).isEmpty(); }, kLimitMs))
        << "no tray icon";
    ASSERT_TRUE(session_->DoubleClick(session_->Geometry(icons.front()).center()));
    ASSERT_FALSE(WaitForWindow(QStringLiteral("^Ostrevo 1")).isEmpty()) << "the tray icon did not restore the window";
    EXPECT_TRUE(WaitUntil([&] { return session_->Geometry(main) == placeBefore; }, kLimitMs))
        << "restored at another place";

    // A double-click on the caption steps the layout to four, six and eight cameras,
    // never maximising: the window keeps its place, where each layout fits on the screen,
    // and takes each layout's size.
    ASSERT_TRUE(session_->Xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), main, QStringLiteral("100"),
                                   QStringLiteral("100")}));
    const QRect placeMoved = session_->Geometry(main);
    for (const QSize layoutSize : {QSize(665, 710), QSize(992, 710), QSize(948, 592)}) {
        const std::optional<QPoint> caption = session_->CaptionPoint(main);
        ASSERT_TRUE(caption.has_value());
        ASSERT_TRUE(session_->DoubleClick(*caption));
        EXPECT_TRUE(WaitUntil([&] { return session_->OuterSize(main) == layoutSize; }, kLimitMs))
            << "not at " << layoutSize.width() << " x " << layoutSize.height();
        EXPECT_TRUE(WaitUntil([&] { return session_->Geometry(main).topLeft() == placeMoved.topLeft(); }, kLimitMs))
            << "moved to " << session_->Geometry(main).x() << ", " << session_->Geometry(main).y();
    }
    session_->Grab(main, Shot("main-eight.png"));

    // File > Exit ends the station cleanly with the layout saved.
    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("alt+f")}));
    ASSERT_TRUE(session_->Xdotool({QStringLiteral("key"), QStringLiteral("e")}).has_value());
    ASSERT_TRUE(station.waitForFinished(kLimitMs)) << "File > Exit did not end the station";
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_EQ(stations_.StoredValue(ProgramKeyPath(1), "CamView"), 8);
}

} // namespace

namespace {

class CameraOptionsOnADesktop : public StationOnADesktop {
protected:
    bool ArchivingAtStart() const override { return false; }
};

TEST_F(CameraOptionsOnADesktop, ADoubleClickOnThePaneOpensTheOptionsThatSwitchTheArchiveOn)
{
    QProcess& station = stations_.Start({}, session_->ProgramEnvironment());
    const QString main = WaitForLiveMainWindow();
    ASSERT_FALSE(main.isEmpty()) << "no live main window " << stations_.Errors(station);
    EXPECT_EQ(ArchivedFiles(), 0u);

    // The device setup window, moved off the main window, which the window manager
    // centres on the screen.
    ASSERT_TRUE(session_->PressKeys(main, {QStringLiteral("F2")}));
    const QString device = WaitForWindow(QStringLiteral("^Video Device Setup$"));
    ASSERT_FALSE(device.isEmpty()) << "F2 showed no device setup window";
    ASSERT_TRUE(session_->Xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), device, QStringLiteral("0"),
                                   QStringLiteral("0")}));
    ASSERT_FALSE(session_->Geometry(device).intersects(session_->Geometry(main)));

    // The middle of slot A's pane, below the menu bar.
    const std::optional<QPoint> inside = session_->InsideTopLeft(main);
    ASSERT_TRUE(inside.has_value());
    ASSERT_TRUE(session_->DoubleClick(*inside + QPoint(330, 270)));
    const QString options = WaitForWindow(QStringLiteral("^Options for Camera A$"));
    ASSERT_FALSE(options.isEmpty()) << "the double-click opened no options";
    EXPECT_FALSE(session_->Grab(options, Shot("camera-options.png")).isNull());

    // The options wait over the main window only: the device setup window still closes.
    ASSERT_TRUE(session_->PressKeys(device, {QStringLiteral("alt+F4")}));
    EXPECT_TRUE(WaitUntil([&] { return session_->Windows(QStringLiteral("^Video Device Setup$")).isEmpty(); }, kLimitMs))
        << "the device setup window is blocked by the options";

    ASSERT_TRUE(session_->PressKeys(options, {QStringLiteral("alt+e")}));
    ASSERT_TRUE(session_->PressKeys(options, {QStringLiteral("alt+o")}));
    EXPECT_TRUE(WaitUntil([&] { return session_->Windows(QStringLiteral("^Options for Camera A$")).isEmpty(); }, kLimitMs));
    EXPECT_TRUE(WaitUntil([&] { return ArchivedFiles() >= 3; }, kLimitMs)) << "the archive does not fill";
    EXPECT_EQ(stations_.StoredValue(SlotKeyPath(1, 0), "EnableArchving"), 1);
    EXPECT_EQ(StationProcesses::Stop(station), 0);
}

} // namespace
