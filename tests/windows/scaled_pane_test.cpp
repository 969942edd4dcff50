// A pane that shows a camera's picture decoded at 1/2 scale looks like the same pane
// showing the full decode: the scene painted both ways, offscreen, compared pixel by
// pixel; the motion cells mark the same places; a pane tells the area it shows pictures
// in, in device pixels, inside its edge.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/windows/picture_box_ex.h"
#include "ostrevo/workers/station_display.h"
#include "support/jpeg_sample.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"
#include "support/screenshot_file.h"

#include <QImage>
#include <QPixmap>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A porch in daylight: a sky that darkens upwards, a lit wall with a door, a diagonal
// shadow and a round lamp: smooth areas and sharp edges of every direction.
std::array<uint8_t, 3> Porch(int x, int y)
{
    if (std::hypot(x - 500, y - 120) < 30)
        return {250, 230, 160};
    if (y < 160)
        return {static_cast<uint8_t>(60 + y / 4), static_cast<uint8_t>(110 + y / 3), 220};
    if (x > 120 && x < 220 && y > 240)
        return {90, 50, 30};
    const bool shadow = x + y > 700;
    const auto wall = static_cast<uint8_t>(200 - (x % 64 < 2 ? 40 : 0));
    return shadow ? std::array<uint8_t, 3>{static_cast<uint8_t>(wall / 2), static_cast<uint8_t>(wall / 2), 70}
                  : std::array<uint8_t, 3>{wall, static_cast<uint8_t>(wall - 20), 150};
}

// What a pane whose inside is `inside` shows of the frame, with these motion cells.
QImage Shown(FrameBuffer frame, QSize inside, const std::vector<uint32_t>& cells = {})
{
    NullStationDisplay display;
    CameraView view(0, display);
    view.SetImage(std::move(frame), false);
    view.SetMotionCells(cells);
    CPictureBoxEx pane(view);
    pane.resize(inside + QSize(2, 2));
    return pane.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(QRect(QPoint(1, 1), inside));
}

class ScaledPaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    ScaledPaneTest()
    {
        const std::string path = dir.File("porch.jpg");
        EXPECT_TRUE(WriteTestJpeg(path, kWidth, kHeight, Porch, TestJpegForm{.quality = 85}));
        sample = JpegSample(ReadFileBytes(path), kWidth, kHeight);
    }

    TempDir dir;
    GstSamplePtr sample;
    FrameDecoder decoder{24};
};

TEST_F(ScaledPaneTest, APaneShowingTheHalfScalePictureLooksLikeOneShowingTheFullDecode)
{
    const QSize pane(320, 240); // a four-camera pane's inside
    std::optional<FrameBuffer> full = decoder.Decode(sample.get());
    std::optional<FrameBuffer> half = decoder.DecodeToShow(sample.get(), PictureArea{pane.width(), pane.height()});
    ASSERT_TRUE(full && half);
    ASSERT_TRUE(half->shown);
    ASSERT_EQ(half->shown->denominator, 2);
    const std::vector<uint32_t> cells{0, 55, 99};
    const QImage fromFull = Shown(std::move(*full), pane, cells);
    const QImage fromHalf = Shown(std::move(*half), pane, cells);
    ASSERT_EQ(fromHalf.size(), pane);
    fromHalf.save(QString::fromStdString(ScreenshotFile(dir.File("pane_at_half_scale.png"))));
    fromFull.save(QString::fromStdString(ScreenshotFile(dir.File("pane_in_full.png"))));

    // The full picture shown in half its size takes every other pixel; the half-scale
    // picture has each 2 x 2 pixels' average there. They differ only along sharp edges.
    long long total = 0;
    int farApart = 0;
    for (int y = 0; y < pane.height(); ++y) {
        for (int x = 0; x < pane.width(); ++x) {
            const QRgb a = fromFull.pixel(x, y);
            const QRgb b = fromHalf.pixel(x, y);
            int worst = 0;
            for (const int shift : {0, 8, 16}) {
                const int difference = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
                total += difference;
                worst = std::max(worst, difference);
            }
            if (worst > 24)
                ++farApart;
        }
    }
    const double pixels = static_cast<double>(pane.width()) * pane.height();
    EXPECT_LT(total / (pixels * 3), 2.0) << "mean difference per channel";
    EXPECT_LT(farApart / pixels, 0.02) << "share of pixels more than 24 apart";
    // The motion cells' red outlines are in the same places.
    for (const QPoint corner : {QPoint(0, 0), QPoint(160 + 1, 120 + 1), QPoint(319, 239)})
        EXPECT_EQ(fromHalf.pixel(corner) & 0xFFFFFF, fromFull.pixel(corner) & 0xFFFFFF) << corner.x() << "," << corner.y();
    EXPECT_EQ(fromHalf.pixel(0, 0) & 0xFFFFFF, QRgb{0xFF0000});
}

TEST_F(ScaledPaneTest, AFrameOnlyMeasuredWithoutAScaledPictureShowsDarkGrey)
{
    std::optional<FrameBuffer> measured = decoder.DecodeToMeasure(sample.get());
    ASSERT_TRUE(measured && measured->IsMeasuredOnly());
    const QImage shown = Shown(std::move(*measured), QSize(40, 30));
    EXPECT_EQ(shown.pixel(20, 15) & 0xFFFFFF, QRgb{0x404040});
}

TEST(PaneArea, IsTheInsideOfItsEdge)
{
    NullStationDisplay display;
    CameraView view(0, display);
    CPictureBoxEx pane(view);
    pane.resize(322, 242);
    const PictureArea area = pane.ShownArea();
    EXPECT_EQ(area.width, 320);
    EXPECT_EQ(area.height, 240);
}

} // namespace
