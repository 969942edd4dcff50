// The alarms where a person looks, with the station's windows made as the program makes
// them: the slot's archive text turns red and lists the alarm, the tray's tip lists it
// and its icon is marked, and the desktop's notification service (a small one of the
// test's own, on a session bus of its own) hears the start and the end.

#include "ostrevo/windows/meter_bar.h"
#include "ostrevo/windows/station_windows.h"
#include "support/recording_messages.h"
#include "support/scoped_env.h"
#include "support/seeded_store.h"
#include "support/session_programs.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers org.freedesktop.Notifications.Notify and keeps each notification's title.
class NotificationService final : public QDBusVirtualObject {
public:
    // QtDBus calls this for messages sent to the registered path. Returning false leaves a message
    // unhandled, so anything but a well-formed Notify gets no reply from here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Notify carries eight arguments, the title being the fourth; checking the count first
        // keeps at(3) within range.
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        titles.push_back(message.arguments().at(3).toString().toStdString());
        // Notify's reply is the notification's id. Taking the count after the push gives 1, 2, 3
        // and so on, so ids never repeat and are never 0, which is not a valid id.
        connection.send(message.createReply(QVariant::fromValue(uint(titles.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // Kept in order of arrival and never cleared, so a title stays findable after its alarm has
    // ended.
    std::vector<std::string> titles;
};

// Gives each test a session bus of its own. The order is: bus and environment in SetUp, then
// ServeNotifications and a seeded store where the test needs them, then StartWindows; TearDown
// undoes it from the windows back to the bus.
class StationAlarmsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        const SessionBusStart started = StartSessionBus(bus, 10000);
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with windows that were never made.
        ASSERT_TRUE(started.problem.isEmpty()) << started.problem.toStdString();
        address = started.address;
        // Set before a test makes windows or a notifier, so that a lookup of the session bus finds
        // this one and not the desktop's.
        busEnv = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address.toStdString());
    }
    void TearDown() override
    {
        if (windows) {
            // The station is asked to exit and has to report that it finished before the windows
            // are destroyed; only then is the bus taken away.
            windows->TheStation().RequestExit();
            EXPECT_TRUE(WaitUntil([&] { return finished; }, 60000));
            windows.reset();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
        bus.kill();
        bus.waitForFinished(10000);
    }

    void ServeNotifications()
    {
        QDBusConnection connection =
            QDBusConnection::connectToBus(address, QStringLiteral("notification-service"));
        ASSERT_TRUE(connection.isConnected());
        // The object is registered before the service name, so a call made as soon as the name
        // appears already finds its handler.
        ASSERT_TRUE(connection.registerVirtualObject(QString::fromLatin1(DesktopNotifier::kPath), &service));
        ASSERT_TRUE(connection.registerService(QString::fromLatin1(DesktopNotifier::kService)));
    }

    void StartWindows()
    {
        windows = std::make_unique<StationWindows>(
            [this](StationDisplay& display) {
                // Station number 1 matches the number the store is seeded with and the "Ostrevo 1"
                // expected in the tray's tip.
                return std::make_unique<Station>(1, dir.File("registry.sqlite"), display, messages,
                                                 [this](int) { finished = true; });
            },
            messages);
        windows->Start("ostrevo");
        ASSERT_TRUE(WaitUntil([&] { return windows->TheStation().SettingsLoaded(); }));
    }

    CMeterBar& ArchiveText(int slot)
    {
        // Control ids run on by slot from kArchiveMeter. The cast is unchecked, so the id must
        // belong to a meter and StartWindows must have run.
        return *static_cast<CMeterBar*>(windows->Window().Control(ControlId::kArchiveMeter + slot));
    }

    bool Notified(const std::string& title) const
    {
        // Compares whole titles, so the start title does not match the one with " ended" after it.
        return std::find(service.titles.begin(), service.titles.end(), title) != service.titles.end();
    }

    QProcess bus;
    QString address;
    std::unique_ptr<ScopedEnv> busEnv;
    NotificationService service;
    // Declared before camerasEnv, whose initialiser already asks it for a path.
    TempDir dir;
    ScopedEnv simulatedEnv{"OSTREVO_SIMULATED_DEVICES", "1"};
    ScopedEnv camerasEnv{"OSTREVO_CAMERAS_DIR", dir.File("cameras")};
    RecordingMessages messages;
    std::unique_ptr<StationWindows> windows;
    bool finished = false;
};

TEST_F(StationAlarmsWindows, AnAlarmShowsInTheSlotTextTheTrayAndANotificationFromStartToEnd)
{
    ServeNotifications();
    // This only names the folder. Images cannot be saved there until create_directories below
    // makes it, and that is what ends the alarm.
    const std::string archive = dir.File("cameras/Camera1A/");
    ASSERT_TRUE(SeedStationStore(dir.File("registry.sqlite"), 1, [&](StationSettings& settings, StationPersistentState& state) {
        settings.DeviceSerial = "simulated:Simulated Camera";
        settings.VideoFormat = "320x240 24 bit";
        settings.SaveEvery = 200;
        settings.Cameras[0].ArchivePath = archive;
        settings.Cameras[0].EnableArchving = 1;
        state.VideoOn = 1;
    }));
    StartWindows();
    const std::string alarm = "Camera 1A: disk problem (an image could not be saved, with room on the disk)";

    // Text colour and notification arrive by separate ways, so both are waited for together; the
    // checks after this rely on the alarm being fully under way.
    ASSERT_TRUE(WaitUntil([&] { return ArchiveText(0).TextColor() == 0x0000FF && Notified(alarm); }, 60000));
    EXPECT_EQ(ArchiveText(0).toolTip().toStdString(), alarm);
    // The neighbouring slot keeps its colour: the alarm marks the slot it belongs to.
    EXPECT_EQ(ArchiveText(1).TextColor(), CMeterBar::kDefaultColor);
    EXPECT_EQ(windows->Tray().Tip().toStdString(), "Ostrevo 1\n" + alarm);
    EXPECT_TRUE(windows->Tray().ShowsAlarmMark());
    // A person's look at the window and the tray's icon during the alarm.
    if (const QString folder = qEnvironmentVariable("TEST_SCREENSHOT_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(windows->Window().grab().save(folder + QStringLiteral("/alarm-window.png")));
        EXPECT_TRUE(CSystemTray::AlarmIcon().pixmap(64, 64).save(folder + QStringLiteral("/alarm-tray-icon.png")));
    }

    std::filesystem::create_directories(archive);
    // The checks below do not wait, so text, tip and icon must already be back to normal when the
    // end notification is heard.
    ASSERT_TRUE(WaitUntil([&] { return Notified(alarm + " ended"); }, 60000));
    EXPECT_EQ(ArchiveText(0).TextColor(), CMeterBar::kDefaultColor);
    EXPECT_TRUE(ArchiveText(0).toolTip().isEmpty());
    EXPECT_EQ(windows->Tray().Tip().toStdString(), "Ostrevo 1");
    EXPECT_FALSE(windows->Tray().ShowsAlarmMark());
}

TEST_F(StationAlarmsWindows, WithoutANotificationServiceTheFallbackTellsIt)
{
    std::vector<std::string> fallback;
    // ServeNotifications is not called in this test, so nobody owns the service name on the bus
    // and the notifier has to turn to this callback.
    DesktopNotifier notifier([&](const std::string& title, const std::string&) { fallback.push_back(title); });
    StationEvent event;
    event.type = StationEventType::AlarmStart;
    event.text = "Camera 1A: frozen picture";
    event.time = std::chrono::system_clock::now();
    notifier.Notify(event);
    // The fallback need not have run when Notify returns, hence the wait.
    ASSERT_TRUE(WaitUntil([&] { return !fallback.empty(); }));
    EXPECT_EQ(fallback, std::vector<std::string>{"Camera 1A: frozen picture"});
}

} // namespace
