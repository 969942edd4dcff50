// The viewer program in a real X server (Xvfb), in the test's build of it that takes a
// screenshot: it starts on an archive made here, shows the first image (the screenshot
// it takes of its own window through the server has the image's colour in the picture
// area) and closes cleanly through its Close command.

#include "common/registry_store.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "support/xvfb_server.h"
#include "viewer/camera_archives.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kLimitMs = XvfbServer::kLimitMs;

TEST(ViewerSmokeTest, ShowsTheFirstImageInARealWindowAndClosesCleanly)
{
    if (!XvfbServer::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString viewer = QStringLiteral(VIEWER_SMOKE_PROGRAM);
    ASSERT_TRUE(QFile::exists(viewer)) << "build the smoke test's viewer program first";

    TempDir dir;
    const std::string folder = dir.File("Camera7A");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteSolidJpeg(folder + "/17650000000-Cam7A.jpg", 320, 240, {230, 20, 20}));
    ASSERT_TRUE(WriteSolidJpeg(folder + "/17650000010-Cam7A.jpg", 320, 240, {20, 20, 230}));
    {
        CRegistryStore store(dir.File("registry.sqlite"));
        ASSERT_TRUE(store.SetRootKey(CRegistryStore::kLocalMachine));
        ASSERT_TRUE(store.OpenKey(CameraSlotKey(7, 'A'), true));
        ASSERT_TRUE(store.WriteString("ArchivePath", folder + "/"));
    }

    XvfbServer server;
    ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";

    const QString shot = QString::fromStdString(dir.File("shot.png"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("OSTREVO_REGISTRY"), QString::fromStdString(dir.File("registry.sqlite")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(viewer, {shot});
    ASSERT_TRUE(program.waitForStarted(kLimitMs));
    ASSERT_TRUE(program.waitForFinished(kLimitMs)) << "the viewer did not close";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no screenshot";
    QFile rectFile(shot + QStringLiteral(".txt"));
    ASSERT_TRUE(rectFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> numbers = rectFile.readAll().trimmed().split(' ');
    ASSERT_EQ(numbers.size(), 4);
    const QRect picture(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    EXPECT_EQ(picture.size(), QSize(322, 242)); // fitted to the 320 × 240 image

    // The picture area is the first image's red; the window around it is not.
    int red = 0;
    int samples = 0;
    for (int y = picture.top() + 10; y < picture.bottom() - 10; y += 10) {
        for (int x = picture.left() + 10; x < picture.right() - 10; x += 10) {
            const QRgb p = image.pixel(x, y);
            ++samples;
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                ++red;
        }
    }
    EXPECT_GT(red, samples * 9 / 10);
    const QRgb outside = image.pixel(picture.right() + 8, picture.bottom() + 40);
    EXPECT_FALSE(qRed(outside) > 200 && qGreen(outside) < 60) << "window background";
}

} // namespace
