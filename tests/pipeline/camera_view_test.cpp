// The slot's view model: taking over images, the active flag and repaint requests, the
// overlay font, and painters that keep reading an image the worker has replaced.

#include "ostrevo/pipeline/camera_view.h"
#include "support/recording_display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Drives one slot's view and reads the effects back through its getters, its snapshots and a
// display that records the calls it receives. Frames filled with a single value tell images apart:
// by the address of their pixels where ownership matters, and by their content where a second
// thread reads while images are replaced. Repaint requests are looked up by the view's slot
// number, and their first argument says whether to erase.
FrameBuffer FilledFrame(int width, int height, uint8_t value)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, 24);
    std::memset(frame.pixels.data(), value, frame.header().biSizeImage);
    return frame;
}

class CameraViewTest : public ::testing::Test {
protected:
    RecordingDisplay display_;
    // The display is declared first because the view is built with it. Slot 5 is the number that
    // recorded repaints must carry.
    CameraView view_{5, display_};
};

TEST_F(CameraViewTest, TakesOverFramesWithPixelsAndAskForARepaint)
{
    FrameBuffer frame = FilledFrame(4, 2, 7);
    // Remembered before the move: the same address afterwards shows that the pixel block was
    // handed over and not copied.
    const uint8_t* pixels = frame.pixels.data();
    view_.SetImage(std::move(frame), true);
    EXPECT_FALSE(frame.HasPixels()) << "the view owns the pixels now";
    ASSERT_NE(view_.Image(), nullptr);
    EXPECT_EQ(view_.Image()->pixels.data(), pixels);
    EXPECT_EQ(view_.Image()->header().biWidth, 4);

    DisplayCall call;
    ASSERT_TRUE(display_.Last(DisplayCall::Kind::InvalidateView, 5, call));
    EXPECT_EQ(call.a, 0) << "repainted without erasing";

    // Frames without pixels or with no size are ignored; no repaint without the flag.
    display_.Clear();
    view_.SetImage(FrameBuffer{}, true);
    FrameBuffer empty = FilledFrame(4, 2, 9);
    // The pixels are still there, so only the size of zero can make the view ignore this frame.
    empty.size = 0;
    view_.SetImage(std::move(empty), true);
    EXPECT_EQ(view_.Image()->pixels.data(), pixels);
    view_.SetImage(FilledFrame(4, 2, 9), false);
    // The new frame is built while the view still owns the old one, so their addresses must
    // differ.
    EXPECT_NE(view_.Image()->pixels.data(), pixels);
    EXPECT_TRUE(display_.Calls().empty());
}

TEST_F(CameraViewTest, ActiveFlagAndMotionCellsReachTheSnapshot)
{
    EXPECT_TRUE(view_.IsActive());
    view_.SetImage(FilledFrame(4, 2, 1), false);
    view_.SetMotionCells({0, 99});
    CameraView::Snapshot snapshot = view_.TakeSnapshot();
    EXPECT_TRUE(snapshot.active);
    EXPECT_EQ(snapshot.motionCells, (std::vector<uint32_t>{0, 99}));

    view_.Deactivate();
    DisplayCall call;
    ASSERT_TRUE(display_.Last(DisplayCall::Kind::InvalidateView, 5, call));
    EXPECT_EQ(call.a, 1) << "repainted with erasing";
    view_.ClearMotionCells();
    snapshot = view_.TakeSnapshot();
    EXPECT_FALSE(snapshot.active);
    EXPECT_NE(snapshot.image, nullptr) << "an inactive view keeps its last image";
    EXPECT_TRUE(snapshot.motionCells.empty());
}

TEST_F(CameraViewTest, OverlayFontFollowsTheSlotsFont)
{
    OverlaySettings settings;
    settings.OverlayFont = DefaultOverlayFont();
    // A negative height in a Windows font description gives the character height itself, hence 20
    // pixels below.
    settings.OverlayFont.lfHeight = -20;
    settings.OverlayFont.lfItalic = 1;
    view_.SetOverlaySettings(settings);
    EXPECT_EQ(view_.OverlayFont().pixelSize(), 20);
    EXPECT_TRUE(view_.OverlayFont().italic());
    // The weight was not set here, so bold comes from the default overlay font.
    EXPECT_EQ(view_.OverlayFont().weight(), QFont::Bold);

    settings.OverlayFont.lfWeight = 400;
    settings.OverlayFont.lfItalic = 0;
    view_.SetOverlaySettings(settings);
    EXPECT_EQ(view_.OverlayFont().weight(), QFont::Normal);
    EXPECT_FALSE(view_.OverlayFont().italic());
}

TEST_F(CameraViewTest, PaintersKeepTheImageTheyReadWhileTheWorkerReplacesIt)
{
    // Frames large enough that released pixel blocks are pooled and handed out again.
    view_.SetImage(FilledFrame(160, 140, 0), false);
    std::atomic<bool> stop{false};
    // Counted on the painter's thread and checked after the join, as an expectation inside the
    // loop could report thousands of times.
    std::atomic<int> torn{0};
    std::thread painter([&] {
        while (!stop) {
            // Holding the snapshot's pointer keeps the image alive through both reads. It is not
            // checked for null, which is why an image is set before the thread starts.
            const auto image = view_.TakeSnapshot().image;
            // Every image is one value throughout; a mixed one was freed or reused.
            const uint8_t first = image->pixels.data()[0];
            const uint8_t last = image->pixels.data()[image->header().biSizeImage - 1];
            if (first != last)
                ++torn;
        }
    });
    // The value wraps after 255, but neighbouring images still differ by one step, so a mix of two
    // of them shows.
    for (int i = 1; i <= 2000; ++i)
        view_.SetImage(FilledFrame(160, 140, static_cast<uint8_t>(i)), true);
    stop = true;
    painter.join();
    EXPECT_EQ(torn, 0);
    // 2000 is 7 * 256 + 208, so the last image is filled with 208.
    EXPECT_EQ(view_.Image()->pixels.data()[0], static_cast<uint8_t>(2000));
}

} // namespace
