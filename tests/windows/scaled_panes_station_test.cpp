// A station on the simulated MJPEG camera (1280 x 720, the overlay off, the camera's
// pictures kept as they came): while the main window shows its four-camera layout, slot
// A's pane gets the camera's picture decoded at 1/2 scale, the smallest that covers its
// 320 x 240; in the tray, the window's panes cost no decoding for display.

#include "ostrevo/capture/simulated_devices.h"
#include "support/screenshot_file.h"
#include "support/temp_dir.h"
#include "windowed_station.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <memory>

namespace {

class ScaledPanesStationTest : public WindowedStationTest {
protected:
    // The newest image of slot A's view, once one like `wanted` came.
    template <typename Wanted>
    std::shared_ptr<const FrameBuffer> WaitForImage(const Wanted& wanted)
    {
        std::shared_ptr<const FrameBuffer> image;
        WaitUntil([&] {
            image = station->Views()[0].Image();
            return image && wanted(*image);
        });
        return image;
    }

    TempDir pictures;
};

TEST_F(ScaledPanesStationTest, FourCameraPanesShowPicturesDecodedAtHalfScaleAndAHiddenWindowNone)
{
    Start();
    {
        const auto lock = station->Settings().Lock();
        ASSERT_TRUE(lock);
        // Finer than the camera's, so its pictures are stored as they came.
        station->Settings().Cameras[0].JpegQuality = 95;
    }
    ASSERT_TRUE(station->Device().InitializeDevice(DeviceIndex(kSimulatedMjpegCameraName), "1280x720 24 bit", -1));
    ASSERT_TRUE(DisplayApplied());
    window->ApplyStationLayout(4, 0, 0);
    window->show();
    ASSERT_TRUE(DisplayApplied());

    const std::shared_ptr<const FrameBuffer> shown = WaitForImage([](const FrameBuffer& frame) { return frame.shown != nullptr; });
    ASSERT_TRUE(shown && shown->shown);
    EXPECT_TRUE(shown->IsMeasuredOnly());
    EXPECT_EQ(shown->shown->denominator, 2);
    EXPECT_EQ(shown->shown->width, 640);
    EXPECT_EQ(shown->shown->height, 360);
    EXPECT_EQ(shown->header().biWidth, 1280);
    EXPECT_EQ(shown->header().biHeight, 720);

    // The pane shows the ball: something bright on the black.
    window->Control(CStationDlg::kPicture)->repaint();
    const QImage screenshot = window->grab().toImage();
    screenshot.save(QString::fromStdString(ScreenshotFile(pictures.File("four_camera_panes_at_half_scale.png"))));
    const QImage pane = window->Control(CStationDlg::kPicture)->grab().toImage();
    int brightest = 0;
    for (int y = 1; y < pane.height() - 1; y += 2)
        for (int x = 1; x < pane.width() - 1; x += 2)
            brightest = std::max(brightest, qGray(pane.pixel(x, y)));
    EXPECT_GT(brightest, 200);

    // In the tray: only measured, nothing decoded for the panes.
    window->hide();
    const std::shared_ptr<const FrameBuffer> measured = WaitForImage([](const FrameBuffer& frame) {
        return frame.IsMeasuredOnly() && !frame.shown;
    });
    ASSERT_TRUE(measured);
    EXPECT_FALSE(measured->shown);
}

} // namespace
