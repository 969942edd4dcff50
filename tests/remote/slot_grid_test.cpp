// The grid of all active slots: two columns of 320 x 240 cells in slot order, each
// picture fitted into its cell the right way up; inactive slots and slots without a
// picture are left out.

#include "ostrevo/remote/slot_grid.h"

#include "support/jpeg_test_files.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"
#include "support/test_frames.h"

#include <gtest/gtest.h>

namespace {

// The colour at (x, y from the top) of a 24-bit frame, 0x00RRGGBB.
uint32_t ColourAt(const FrameBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.pixels.data() + static_cast<size_t>(test_frames::StoredRow(frame, y)) * frame.stride()
        + static_cast<size_t>(x) * 3;
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

TEST(SlotGridTest, ActiveSlotsFillTwoColumnsInSlotOrder)
{
    RecordingDisplay display;
    CameraViews views(display);
    EXPECT_FALSE(ComposeSlotGrid(views));

    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
    for (int slot = 0; slot < 5; ++slot) {
        FrameBuffer frame = test_frames::SolidFrame(160, 120, 24, colours[slot]);
        // A bar on the top rows of the picture shows which way up it landed.
        test_frames::FillRect(frame, 0, 0, 160, 10, 0xFFFFFF);
        views[slot].SetImage(std::move(frame), false);
    }
    views[2].SetActive(false);

    const std::optional<FrameBuffer> grid = ComposeSlotGrid(views);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->header().biWidth, 640);
    EXPECT_EQ(grid->header().biHeight, 480);
    EXPECT_EQ(ColourAt(*grid, 160, 140), 0xFF0000u);
    EXPECT_EQ(ColourAt(*grid, 480, 140), 0x00FF00u);
    EXPECT_EQ(ColourAt(*grid, 160, 380), 0xFFFF00u);
    EXPECT_EQ(ColourAt(*grid, 480, 380), 0x00FFFFu);
    EXPECT_EQ(ColourAt(*grid, 160, 5), 0xFFFFFFu);
    EXPECT_EQ(ColourAt(*grid, 160, 235), 0xFF0000u);
}

TEST(SlotGridTest, OneSlotIsOneCellWithItsShapeKept)
{
    RecordingDisplay display;
    CameraViews views(display);
    views[3].SetImage(test_frames::SolidFrame(320, 120, 8, 0x808080), false);
    const std::optional<FrameBuffer> grid = ComposeSlotGrid(views);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->header().biWidth, 320);
    EXPECT_EQ(grid->header().biHeight, 240);
    // Letterboxed: black above and below the wide picture.
    EXPECT_EQ(ColourAt(*grid, 160, 20), 0x000000u);
    EXPECT_EQ(ColourAt(*grid, 160, 120), 0x808080u);
}

TEST(SlotGridTest, AFrameOnlyMeasuredShowsItsCamerasPicture)
{
    // Top half white, bottom half blue, as the camera sent it; the view has no pixels.
    TempDir dir;
    ASSERT_TRUE(WriteTestJpeg(dir.File("camera.jpg"), 640, 480, [](int, int y) {
        return y < 240 ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 255};
    }));
    FrameBuffer frame;
    frame.header() = MakeBitmapHeader(640, 480, 24);
    frame.cameraJpeg = std::make_shared<const std::vector<uint8_t>>(ReadFileBytes(dir.File("camera.jpg")));
    frame.eighthScale = std::make_shared<const EighthScalePicture>();
    RecordingDisplay display;
    CameraViews views(display);
    views[0].SetImage(std::move(frame), false);

    const std::optional<FrameBuffer> grid = ComposeSlotGrid(views);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->header().biWidth, 320);
    EXPECT_EQ(grid->header().biHeight, 240);
    const auto near = [](uint32_t colour, uint32_t expected) {
        for (unsigned shift : {0u, 8u, 16u})
            if (std::abs(static_cast<int>((colour >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 8)
                return false;
        return true;
    };
    EXPECT_TRUE(near(ColourAt(*grid, 160, 40), 0xFFFFFF)) << std::hex << ColourAt(*grid, 160, 40);
    EXPECT_TRUE(near(ColourAt(*grid, 160, 200), 0x0000FF)) << std::hex << ColourAt(*grid, 160, 200);
}

} // namespace
