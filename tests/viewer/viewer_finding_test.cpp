// The viewer window's finding controls on a real archive with a motion index written as
// the station writes it: the times at the trackbar's ends and under the mouse, the
// motion strip, the motion keys and Go to time.

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "common/registry_store.h"
#include "support/jpeg_test_files.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "viewer/camera_archives.h"
#include "viewer/export_dialog.h"
#include "viewer/image_time.h"
#include "viewer/position_trackbar.h"
#include "viewer/viewer_dlg.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Each test starts from ten solid-colour images and ten motion records that the fixture writes
// into a temporary folder, with the folder's path stored under CameraSlotKey(1, 'A'). SetUp opens
// the viewer window on that store, calls Go and waits until the player has listed all ten images,
// so a test begins with positions 0 to 9 ready. One test reads the time labels, tooltips, motion
// marks and painted pixels; the other sends keys to the window and reads the player's position.
// Times count in seconds from kFirst, the time of image 0.
constexpr uint32_t kFirst = 1765962000;

class ViewerFindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = std::make_unique<CRegistryStore>(dir_.File("registry.sqlite"));
        folder_ = dir_.File("Camera1A");
        std::filesystem::create_directories(folder_);
        // Ten images a minute apart; motion at 3, 4 and 7; image 9 without a record; a
        // record whose image the keeper deleted.
        for (uint32_t i = 0; i < 10; ++i) {
            // Image i lies 60 * i seconds after the first, so image 9, the last, is at kFirst +
            // 540.
            const uint32_t time = kFirst + 60 * i;
            const auto grey = static_cast<uint8_t>(25 * i);
            ASSERT_TRUE(WriteSolidJpeg(ArchiveFileName(folder_, time, 0, 1, 0), 320, 240, {grey, grey, 200}));
            if (i < 9)
                AppendMotionRecord(folder_, 1, 0, {time, 0, uint8_t(i * 20), i == 3 || i == 4 || i == 7});
        }
        // One minute before image 0, this time matches none of the ten files; its 255 and its
        // motion flag would stand out if the record were given to a neighbouring image.
        AppendMotionRecord(folder_, 1, 0, {kFirst - 60, 0, 255, true});
        // A second store object writes the path, so store_, which the viewer gets, keeps its own
        // root and key.
        CRegistryStore writer(store_->FilePath());
        ASSERT_TRUE(writer.SetRootKey(CRegistryStore::kLocalMachine));
        ASSERT_TRUE(writer.OpenKey(CameraSlotKey(1, 'A'), true));
        ASSERT_TRUE(writer.WriteString("ArchivePath", folder_ + "/"));

        window_ = std::make_unique<CViewerDlg>(*store_, messages_);
        // Connected before Go, so that the count cannot be missed; done_ starts at -1, which no
        // listing gives.
        QObject::connect(&window_->Player(), &PlayerModel::ListingDone, [this](int count) { done_ = count; });
        window_->show();
        window_->Go();
        ASSERT_TRUE(WaitUntil([&] { return done_ == 10; }));
        QCoreApplication::processEvents();
    }

    CPositionTrackbar& Trackbar() { return *qobject_cast<CPositionTrackbar*>(window_->Control(IDC_POSITION)); }
    std::string Text(int id) { return qobject_cast<QLabel*>(window_->Control(id))->text().toStdString(); }

    TempDir dir_;
    std::string folder_;
    std::unique_ptr<CRegistryStore> store_;
    RecordingMessages messages_;
    std::unique_ptr<CViewerDlg> window_;
    int done_ = -1;
};

TEST_F(ViewerFindingTest, TheBarTellsTimesAndShowsWhereMotionWas)
{
    EXPECT_EQ(Text(IDC_FIRST_TIME), ImageTimeText(kFirst));
    EXPECT_EQ(Text(IDC_LAST_TIME), ImageTimeText(kFirst + 540));
    const QRect strip = Trackbar().StripRect();
    EXPECT_EQ(Trackbar().ToolTipAt(strip.left()).toStdString(), ImageTimeText(kFirst));
    EXPECT_EQ(Trackbar().ToolTipAt(strip.right()).toStdString(), ImageTimeText(kFirst + 540));

    // Image 9 keeps the default mark. Image 4, for example, expects {true, true, 80}.
    std::vector<MotionMark> expected(10);
    for (int i = 0; i < 9; ++i)
        expected[size_t(i)] = {true, i == 3 || i == 4 || i == 7, uint8_t(i * 20)};
    EXPECT_EQ(Trackbar().MotionMarks(), expected) << "the deleted image's record is no mark, image 9 has none";

    // The strip's pixels: red at a motion image, grey at a quiet one.
    const QImage picture = Trackbar().grab().toImage();
    // Spreads the ten images from the strip's left edge to its right: in a strip 271 pixels wide,
    // image 3 is at 3 * 270 / 9 = 90 pixels from the left.
    const auto pixelAt = [&](int image) {
        return picture.pixelColor(strip.left() + image * (strip.width() - 1) / 9, strip.center().y());
    };
    EXPECT_EQ(pixelAt(3), QColor(220, 30, 30));
    EXPECT_EQ(pixelAt(1), QColor(150, 150, 150));
    if (const char* shots = std::getenv("OSTREVO_SCREENSHOT_DIR")) {
        window_->grab().save(QString::fromUtf8(shots) + QStringLiteral("/viewer-finding.png"));
        ExportDialog dialog(window_->Player(), window_.get());
        dialog.SetFilePath(QString::fromStdString(dir_.File("clip.mp4")));
        dialog.show();
        dialog.grab().save(QString::fromUtf8(shots) + QStringLiteral("/export-clip.png"));
    }
}

TEST_F(ViewerFindingTest, MotionKeysAndGoToTimeMoveThePosition)
{
    struct Step {
        int key;
        int position;
    };
    // The second F8 goes to 7 although image 4 has motion too, so neighbouring motion images count
    // as one run. The third finds no later run and stays, and F7 goes back to the start of the
    // earlier run, 3 and not 4.
    for (const Step& step : {Step{Qt::Key_F8, 3}, Step{Qt::Key_F8, 7}, Step{Qt::Key_F8, 7}, Step{Qt::Key_F7, 3}}) {
        QTest::keyClick(window_.get(), Qt::Key(step.key));
        EXPECT_EQ(window_->Player().Position(), step.position);
    }
    auto* field = qobject_cast<QDateTimeEdit*>(window_->Control(IDC_GO_TO_TIME));
    // 325 seconds after the first image falls between image 5 at 300 and image 6 at 360.
    field->setDateTime(QDateTime::fromSecsSinceEpoch(kFirst + 5 * 60 + 25));
    QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(window_->Player().Position(), 5);
    EXPECT_TRUE(messages_.Shown().empty());
}

} // namespace
