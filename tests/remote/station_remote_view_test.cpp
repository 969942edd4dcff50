// The whole station on the simulated camera with its remote view on, reached through a
// real HTTPS client: the stream, the snapshot and the status come from the running
// capture, twenty viewers do not stop the archive, and the store and the station's files
// hold what they must and nothing more.

#include "ostrevo/shell/station.h"

#include "ostrevo/remote/password_hash.h"
#include "ostrevo/remote/tls_identity.h"
#include "support/archive_files.h"
#include "support/file_bytes.h"
#include "support/in_process_station.h"
#include "support/recording_display.h"
#include "support/free_port.h"
#include "support/remote_client.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace {

const RemoteLogin kLogin{"shopkeeper", "night watch 2024"};

class StationRemoteViewTest : public InProcessStationTest<RecordingDisplay> {
protected:
    int DeviceIndex(const std::string& name) const
    {
        const auto& entries = station->Device().Devices().Entries();
        const auto it = std::find(entries.begin(), entries.end(), name);
        return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
    }

    // The station archiving slot A of the simulated camera at 640x480, with its remote
    // view on as the Remote View dialog would have stored it.
    Station& StartArchivingStation()
    {
        SeedStore([](StationSettings& settings, StationPersistentState&) {
            settings.SaveEvery = 200;
            settings.Cameras[0].EnableArchving = 1;
        });
        std::filesystem::create_directories(archive);
        RemoteViewSettings remote;
        remote.enabled = true;
        remote.port = FreePort();
        remote.userName = kLogin.user;
        remote.passwordHash = MakePasswordHash(kLogin.password).value_or("");
        {
            CRegistryStore store(StorePath());
            EXPECT_TRUE(WriteRemoteViewSettings(store, 1, remote));
        }
        Station& s = MakeStation();
        s.Start("ostrevo");
        EXPECT_TRUE(s.Device().InitializeDevice(DeviceIndex("Simulated Camera"), "640x480 24 bit", -1));
        return s;
    }

    std::string Url(const std::string& path) const
    {
        return "https://localhost:" + std::to_string(station->Remote().Port()) + path;
    }

    std::vector<std::string> Client(const std::string& command, const std::string& path) const
    {
        return Joined({command, Url(path), "--cafile", StationTlsFiles(StorePath(), 1).certificatePath},
                      LoginArguments(kLogin));
    }

    std::string archive = DefaultArchivePath(1, 0);
};

TEST_F(StationRemoteViewTest, StreamsSnapshotsAndStatusComeFromTheRunningCapture)
{
    Station& s = StartArchivingStation();
    ASSERT_TRUE(s.Remote().Serving());
    EXPECT_EQ(s.Remote().Fingerprint().size(), 32u * 3 - 1);

    const QJsonObject stream = RunRemoteClient(Joined(Client("stream", "/stream/A"), {"--parts", "3"}));
    EXPECT_EQ(stream["status"].toInt(), 200) << stream["error"].toString().toStdString();
    EXPECT_EQ(stream["whole"].toInt(), 3);

    const QJsonObject snapshot = RunRemoteClient(Client("get", "/snapshot/A"));
    EXPECT_EQ(snapshot["status"].toInt(), 200);
    EXPECT_TRUE(snapshot["wholeJpeg"].toBool());

    const QJsonObject status = RunRemoteClient(Client("get", "/status.json"));
    const QJsonObject json = QJsonDocument::fromJson(status["text"].toString().toUtf8()).object();
    EXPECT_EQ(json["camera"].toInt(), 1);
    EXPECT_TRUE(json["captureRunning"].toBool());
    EXPECT_TRUE(json["alarms"].isArray());
    const QJsonObject slotA = json["slots"].toArray()[0].toObject();
    EXPECT_EQ(slotA["name"].toString(), "1A");
    EXPECT_TRUE(slotA["active"].toBool());
    EXPECT_EQ(slotA["width"].toInt(), 640);
    EXPECT_TRUE(slotA["alarms"].isArray());
    EXPECT_FALSE(json["slots"].toArray()[1].toObject()["active"].toBool());

    const QJsonObject page = RunRemoteClient(Client("get", "/"));
    EXPECT_TRUE(page["text"].toString().contains("/stream/A"));
    EXPECT_FALSE(page["text"].toString().contains("/stream/B"));
}

TEST_F(StationRemoteViewTest, TwentyViewersOneOfThemStalledLeaveTheArchiveGoingOn)
{
    StartArchivingStation();
    ASSERT_TRUE(WaitUntil([&] { return !ArchiveNamesIn(archive, 1, 0).empty(); }));
    const size_t before = ArchiveNamesIn(archive, 1, 0).size();
    const QJsonObject crowd = RunRemoteClient(Joined(Client("crowd", "/stream/A"), {"--clients", "20", "--seconds", "4"}));
    ASSERT_TRUE(crowd.contains("counts")) << crowd["error"].toString().toStdString();
    int receiving = 0;
    for (const QJsonValue count : crowd["counts"].toArray())
        receiving += count.toInt() >= 3 ? 1 : 0;
    EXPECT_EQ(receiving, 15);
    EXPECT_GT(ArchiveNamesIn(archive, 1, 0).size(), before + 5);
}

// A phone-sized headless Chromium opens the page with the login in its address and
// shows the live picture. The screenshot is kept when OSTREVO_REMOTE_SCREENSHOT names a
// file, to be looked at.
TEST_F(StationRemoteViewTest, ABrowserLogsInAndShowsTheLivePicture)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "Debian's chromium is not installed";
    StartArchivingStation();
    ASSERT_TRUE(station->Remote().Serving());
    const QString screenshot = QString::fromStdString(dir.File("page.png"));
    const QString url = QStringLiteral("https://%1:%2@localhost:%3/")
                            .arg(QString::fromStdString(kLogin.user), QString(QUrl::toPercentEncoding(
                                                                          QString::fromStdString(kLogin.password))))
                            .arg(station->Remote().Port());
    QProcess browser;
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--ignore-certificate-errors"),
                             QStringLiteral("--user-data-dir=") + QString::fromStdString(dir.File("chromium")),
                             QStringLiteral("--window-size=390,700"), QStringLiteral("--timeout=4000"),
                             QStringLiteral("--screenshot=") + screenshot, url});
    ASSERT_TRUE(WaitUntil([&] { return browser.state() == QProcess::NotRunning; }, 60000));
    const QImage page(screenshot);
    ASSERT_FALSE(page.isNull()) << browser.readAllStandardError().toStdString();
    if (const QByteArray keep = qgetenv("OSTREVO_REMOTE_SCREENSHOT"); !keep.isEmpty())
        page.save(QString::fromLocal8Bit(keep));
    // The simulated camera's picture, a white ball on black, fills the width below the
    // heading: black the page itself never has (its background is dark grey), and the
    // ball's white.
    int black = 0;
    int white = 0;
    for (int y = page.height() / 10; y < page.height() / 2; ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            const int darkest = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int brightest = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            black += brightest < 8 ? 1 : 0;
            white += darkest > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(black, page.width() * page.height() / 10);
    EXPECT_GT(white, 50);
}

TEST_F(StationRemoteViewTest, TheStoreKeepsAHashAndTheKeyIsTheOwnersAlone)
{
    StartArchivingStation();
    ExitStation();
    // The database and its write-ahead log, whichever holds the values now.
    const std::string store = ReadFileText(StorePath()) + ReadFileText(StorePath() + "-wal");
    EXPECT_EQ(store.find(kLogin.password), std::string::npos);
    EXPECT_NE(store.find("pbkdf2-sha256$"), std::string::npos);

    const TlsFiles files = StationTlsFiles(StorePath(), 1);
    struct stat key {};
    ASSERT_EQ(::stat(files.keyPath.c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::exists(files.certificatePath));
}

} // namespace
