// The camera pane: its one-pixel sunken edge, the slot's image stretched upright over
// the inside in every depth and drawn pixel for pixel in a pane of the image's size plus
// the edge, the two nested red outlines of the motion cells, the dark grey of an
// inactive or empty slot, and painting while the worker replaces the image.

#include "ostrevo/windows/picture_box_ex.h"
#include "ostrevo/workers/station_display.h"
#include "support/test_frames.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <random>
#include <thread>

namespace {

constexpr QRgb kGrey = 0x404040;
constexpr QRgb kRed = 0xFF0000;

QRgb Painted(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

QImage GrabWhole(CPictureBoxEx& pane)
{
    return pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the pane shows inside its edge.
QImage Grab(CPictureBoxEx& pane)
{
    return GrabWhole(pane).copy(QRect(1, 1, pane.width() - 2, pane.height() - 2));
}

// Sizes the pane so that its inside is this size.
void ResizeInside(CPictureBoxEx& pane, QSize inside)
{
    pane.resize(inside + QSize(2, 2));
}

// A frame 41 x 30 (rows padded in every depth but 32 bits) whose picture has four
// quadrants split at column 20 and row 15, colours given top-left, top-right,
// bottom-left, bottom-right; each colour is one the depth holds exactly.
struct Quadrants {
    static constexpr int kWidth = 41;
    static constexpr int kHeight = 30;
    static constexpr int kSplitX = 20;
    static constexpr int kSplitY = 15;
    std::array<QRgb, 4> colors;

    FrameBuffer Frame(uint16_t bitCount) const
    {
        FrameBuffer frame = test_frames::SolidFrame(kWidth, kHeight, bitCount, 0);
        test_frames::FillRect(frame, 0, 0, kSplitX, kSplitY, colors[0]);
        test_frames::FillRect(frame, kSplitX, 0, kWidth - kSplitX, kSplitY, colors[1]);
        test_frames::FillRect(frame, 0, kSplitY, kSplitX, kHeight - kSplitY, colors[2]);
        test_frames::FillRect(frame, kSplitX, kSplitY, kWidth - kSplitX, kHeight - kSplitY, colors[3]);
        return frame;
    }
};

struct DepthCase {
    uint16_t bitCount;
    Quadrants quadrants;
};

// Red, green, blue and white keep their channels apart; 8-bit frames are grey, so their
// quadrants are greys that 5-bit channels hold exactly too.
const Quadrants kColours{{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}};
const Quadrants kGreys{{0x000000, 0x424242, 0x848484, 0xFFFFFF}};

class PaneDepthTest : public ::testing::TestWithParam<std::tuple<DepthCase, QSize>> {};

TEST_P(PaneDepthTest, ImageIsStretchedUprightOverTheWholePane)
{
    const auto& [depth, paneSize] = GetParam();
    NullStationDisplay display;
    CameraView view(0, display);
    view.SetImage(depth.quadrants.Frame(depth.bitCount), false);
    CPictureBoxEx pane(view);
    ResizeInside(pane, paneSize);

    const QImage image = Grab(pane);
    ASSERT_EQ(image.size(), paneSize);
    const double scaleX = double{Quadrants::kWidth} / paneSize.width();
    const double scaleY = double{Quadrants::kHeight} / paneSize.height();
    for (int y = 0; y < paneSize.height(); ++y) {
        for (int x = 0; x < paneSize.width(); ++x) {
            // The picture point at this pixel's centre; pixels within one source pixel
            // of a split may take either side.
            const double sourceX = (x + 0.5) * scaleX;
            const double sourceY = (y + 0.5) * scaleY;
            if (std::abs(sourceX - Quadrants::kSplitX) < 1 || std::abs(sourceY - Quadrants::kSplitY) < 1)
                continue;
            const int quadrant = (sourceY < Quadrants::kSplitY ? 0 : 2) + (sourceX < Quadrants::kSplitX ? 0 : 1);
            ASSERT_EQ(Painted(image, x, y), depth.quadrants.colors[quadrant]) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PaneDepthTest,
    ::testing::Combine(::testing::Values(DepthCase{8, kGreys}, DepthCase{16, kColours}, DepthCase{24, kColours},
                                         DepthCase{32, kColours}),
                       // the image's own size, shrunk to the eight-camera pane, enlarged
                       ::testing::Values(QSize(41, 30), QSize(228, 186), QSize(322, 242))),
    [](const auto& info) {
        const QSize size = std::get<1>(info.param);
        return std::to_string(std::get<0>(info.param).bitCount) + "Bit" + std::to_string(size.width()) + "x"
               + std::to_string(size.height());
    });

// The one-camera layout sizes the pane at the frame's size plus 2: the edge takes those
// pixels, and each pixel of the frame shows once, in its place.
TEST(PaneTest, AFrameInAPaneOfItsSizePlusTheEdgeIsDrawnPixelForPixelInsideASunkenEdge)
{
    std::mt19937 random(26);
    for (const QSize frameSize : {QSize(640, 480), QSize(41, 30)}) {
        SCOPED_TRACE(std::to_string(frameSize.width()) + "x" + std::to_string(frameSize.height()));
        const FrameBuffer frame = test_frames::RandomFrame(frameSize.width(), frameSize.height(), 24, random);
        NullStationDisplay display;
        CameraView view(0, display);
        view.SetImage(test_frames::CopyFrame(frame), false);
        CPictureBoxEx pane(view);
        pane.resize(frameSize + QSize(2, 2));

        const QImage whole = GrabWhole(pane);
        for (int y = 0; y < frameSize.height(); ++y) {
            for (int x = 0; x < frameSize.width(); ++x) {
                const uint32_t expected = ReadPixel(frame.descriptor, x, frameSize.height() - 1 - y, frame.pixels.data());
                ASSERT_EQ(Painted(whole, x + 1, y + 1), expected) << "at " << x << ", " << y;
            }
        }
        // Sunken: shadow along the top and left, light along the bottom and right.
        const QRgb shadow = pane.palette().color(QPalette::Dark).rgb() & 0xFFFFFF;
        const QRgb light = pane.palette().color(QPalette::Light).rgb() & 0xFFFFFF;
        ASSERT_NE(shadow, light);
        const int right = pane.width() - 1;
        const int bottom = pane.height() - 1;
        for (const auto& [x, y] : {std::pair{0, 0}, {right / 2, 0}, {0, bottom / 2}, {right - 1, 0}, {0, bottom - 1}})
            EXPECT_EQ(Painted(whole, x, y), shadow) << "at " << x << ", " << y;
        for (const auto& [x, y] : {std::pair{right, bottom}, {right / 2, bottom}, {right, bottom / 2}})
            EXPECT_EQ(Painted(whole, x, y), light) << "at " << x << ", " << y;
    }
}

// Whether pixel (x, y) lies on one of the two nested outlines of a marked cell in a
// pane of the given size.
bool OnMarkedOutline(const std::set<uint32_t>& cells, QSize pane, int x, int y)
{
    const int cellWidth = pane.width() / 10;
    const int cellHeight = pane.height() / 10;
    for (const uint32_t cell : cells) {
        const int left = static_cast<int>(cell / 10) * cellWidth;
        const int top = static_cast<int>(cell % 10) * cellHeight;
        const int right = left + cellWidth - 1;
        const int bottom = top + cellHeight - 1;
        if (x < left || x > right || y < top || y > bottom)
            continue;
        const int inset = std::min({x - left, right - x, y - top, bottom - y});
        if (inset <= 1)
            return true;
    }
    return false;
}

TEST(PaneTest, MotionCellsGetTwoNestedRedOutlines)
{
    struct Case {
        std::vector<uint32_t> cells;
        QSize pane;
    };
    const Case cases[] = {
        {{0, 99}, QSize(200, 150)},
        // cells of 22 x 18 with 8 columns and 6 rows left over; -1 marks nothing
        {{0, 0xFFFFFFFFu, 99}, QSize(228, 186)},
        {{}, QSize(228, 186)},
        {{10, 11, 45}, QSize(322, 242)},
    };
    constexpr QRgb kBlack = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pane.width()) + "x" + std::to_string(c.pane.height()) + " with "
                     + std::to_string(c.cells.size()) + " cells");
        NullStationDisplay display;
        CameraView view(0, display);
        view.SetImage(test_frames::SolidFrame(320, 240, 24, kBlack), false);
        view.SetMotionCells(c.cells);
        CPictureBoxEx pane(view);
        ResizeInside(pane, c.pane);

        const QImage image = Grab(pane);
        std::set<uint32_t> marked;
        for (const uint32_t cell : c.cells)
            if (cell < 100)
                marked.insert(cell);
        for (int y = 0; y < c.pane.height(); ++y)
            for (int x = 0; x < c.pane.width(); ++x)
                ASSERT_EQ(Painted(image, x, y), OnMarkedOutline(marked, c.pane, x, y) ? kRed : kBlack)
                    << "at " << x << ", " << y;
    }

    // The corners named for the 200 x 150 pane: cell 0 at the top-left, cell 99 at the
    // bottom-right, each with its inner outline one pixel further in.
    NullStationDisplay display;
    CameraView view(0, display);
    view.SetImage(test_frames::SolidFrame(40, 30, 24, kBlack), false);
    view.SetMotionCells({0, 99});
    CPictureBoxEx pane(view);
    ResizeInside(pane, QSize(200, 150));
    const QImage image = Grab(pane);
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 14}, {1, 1}, {18, 13}, {180, 135}, {199, 149}, {181, 136},
                               {198, 148}})
        EXPECT_EQ(Painted(image, x, y), kRed) << "at " << x << ", " << y;
    for (const auto& [x, y] : {std::pair{2, 2}, {17, 12}, {20, 15}, {182, 137}, {197, 147}})
        EXPECT_EQ(Painted(image, x, y), kBlack) << "at " << x << ", " << y;
}

void ExpectAllGrey(CPictureBoxEx& pane)
{
    const QImage image = Grab(pane);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(Painted(image, x, y), kGrey) << "at " << x << ", " << y;
}

TEST(PaneTest, InactiveOrEmptySlotIsDarkGreyUntilServedAgain)
{
    NullStationDisplay display;
    CameraView view(3, display);
    CPictureBoxEx pane(view);
    ResizeInside(pane, QSize(80, 60));
    ExpectAllGrey(pane); // no image yet

    view.SetImage(test_frames::SolidFrame(40, 30, 24, 0x00FF00), false);
    view.SetMotionCells({0, 55});
    EXPECT_EQ(Painted(Grab(pane), 20, 45), 0x00FF00u);

    view.SetActive(false); // skipped by the multiplexer: grey, no cells, though the image is kept
    ExpectAllGrey(pane);

    view.SetActive(true);
    const QImage image = Grab(pane);
    EXPECT_EQ(Painted(image, 20, 45), 0x00FF00u);
    EXPECT_EQ(Painted(image, 0, 0), kRed);
}

TEST(PaneTest, PaintsWholeImagesWhileTheWorkerReplacesThem)
{
    NullStationDisplay display;
    CameraView view(0, display);
    view.SetImage(test_frames::SolidFrame(40, 30, 24, 0xFF0000), false);
    CPictureBoxEx pane(view);
    ResizeInside(pane, QSize(40, 30));

    std::atomic<bool> stop = false;
    std::thread worker([&] {
        for (uint32_t i = 0; !stop; ++i)
            view.SetImage(test_frames::SolidFrame(40, 30, 24, i % 2 ? 0x0000FF : 0xFF0000), false);
    });
    for (int grab = 0; grab < 100; ++grab) {
        const QImage image = Grab(pane);
        const QRgb first = Painted(image, 0, 0);
        ASSERT_TRUE(first == 0xFF0000 || first == 0x0000FF);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(Painted(image, x, y), first) << "one image per paint, at " << x << ", " << y;
    }
    stop = true;
    worker.join();
}

} // namespace
