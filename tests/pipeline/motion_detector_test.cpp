#include "ostrevo/pipeline/cell_averages.h"
#include "ostrevo/pipeline/motion_detector.h"

#include "support/test_frames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace test_frames;

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The motion measure read straight from its definition: one ReadPixel per pixel,
// cells visited column by column and, within a column, from the top.
class ReferenceDetector {
public:
    static std::vector<uint32_t> Averages(const FrameBuffer& frame)
    {
        const BitmapInfoHeader& h = frame.header();
        const int32_t cw = h.biWidth / 10;
        const int32_t ch = h.biHeight / 10;
        std::vector<uint32_t> averages;
        for (int32_t column = 0; column < 10; ++column) {
            for (int32_t row = 0; row < 10; ++row) {
                const int32_t band = 9 - row;
                uint32_t red = 0, green = 0, blue = 0;
                for (int32_t y = band * ch; y < band * ch + ch; ++y) {
                    for (int32_t x = column * cw; x < column * cw + cw; ++x) {
                        const uint32_t pixel = ReadPixel(frame.descriptor, x, y, frame.pixels.data());
                        red += (pixel >> 16) & 0xFF;
                        green += (pixel >> 8) & 0xFF;
                        blue += pixel & 0xFF;
                    }
                }
                const uint32_t n = static_cast<uint32_t>(cw) * static_cast<uint32_t>(ch);
                averages.push_back(red / n | (green / n) << 8 | (blue / n) << 16);
            }
        }
        return averages;
    }

    int32_t Measure(const FrameBuffer& frame, int32_t trigger)
    {
        cells.clear();
        const std::vector<uint32_t> averages = Averages(frame);
        int32_t max = 0;
        for (size_t i = 0; i < averages.size() && i < reference_.size(); ++i) {
            const auto channel = [](uint32_t v, int shift) { return static_cast<int32_t>((v >> shift) & 0xFF); };
            const int32_t change = (std::abs(channel(averages[i], 0) - channel(reference_[i], 0))
                                    + std::abs(channel(averages[i], 8) - channel(reference_[i], 8))
                                    + std::abs(channel(averages[i], 16) - channel(reference_[i], 16)))
                                   / 3;
            max = std::max(max, change);
            if (change > trigger)
                cells.push_back(static_cast<uint32_t>(i));
        }
        reference_ = averages;
        return max;
    }

    std::vector<uint32_t> cells;

private:
    std::vector<uint32_t> reference_;
};

// Picture rectangle of cell i of a width x height frame.
void FillCell(FrameBuffer& frame, int cell, uint32_t rgb)
{
    const int32_t cw = frame.header().biWidth / 10;
    const int32_t ch = frame.header().biHeight / 10;
    // Row 0 of the grid is the top of the measured area, which leaves the
    // unmeasured rows above it.
    const int32_t top = frame.header().biHeight - 10 * ch;
    FillRect(frame, (cell / 10) * cw, top + (cell % 10) * ch, cw, ch, rgb);
}

const uint16_t kDepths[] = {8, 16, 24, 32};

} // namespace

TEST(MotionDetector, FirstAndIdenticalFramesMeasureZero)
{
    for (uint16_t bits : kDepths) {
        MotionDetector detector;
        std::mt19937 random(bits);
        const FrameBuffer frame = RandomFrame(320, 240, bits, random);
        EXPECT_EQ(detector.Measure(frame, 10), 0) << bits;
        EXPECT_TRUE(detector.Cells().empty());
        EXPECT_EQ(detector.Measure(frame, -1), 0) << bits;
        // A negative trigger lists every compared cell, even unchanged ones.
        EXPECT_EQ(detector.Cells().size(), 100u) << bits;
        EXPECT_EQ(detector.Measure(frame, 0), 0) << bits;
        EXPECT_TRUE(detector.Cells().empty()) << bits;
    }
}

TEST(MotionDetector, OneCellTurningWhiteAndBackIsTheOnlyCellListed)
{
    struct Case {
        uint16_t bits;
        int32_t level; // 5-bit channels read white as 0xF8
    };
    for (const Case& c : {Case{8, 255}, Case{16, 248}, Case{24, 255}, Case{32, 255}}) {
        MotionDetector detector;
        FrameBuffer black = SolidFrame(320, 240, c.bits, kBlack);
        FrameBuffer changed = SolidFrame(320, 240, c.bits, kBlack);
        FillCell(changed, 37, kWhite);

        detector.Measure(black, 10);
        EXPECT_EQ(detector.Measure(changed, c.level - 1), c.level) << c.bits;
        EXPECT_EQ(detector.Cells(), std::vector<uint32_t>{37}) << c.bits;
        EXPECT_EQ(detector.Measure(black, 10), c.level) << c.bits;
        EXPECT_EQ(detector.Cells(), std::vector<uint32_t>{37}) << c.bits;
        EXPECT_EQ(detector.Measure(black, 10), 0) << c.bits;
        EXPECT_TRUE(detector.Cells().empty()) << c.bits;
    }
}

TEST(MotionDetector, RedChangeOf90IsAChangeOf30)
{
    MotionDetector detector;
    FrameBuffer before = SolidFrame(320, 240, 24, 0x406080);
    FrameBuffer after = SolidFrame(320, 240, 24, 0x406080);
    FillCell(after, 5, 0x9A6080); // red 0x40 -> 0x9A
    detector.Measure(before, 10);
    EXPECT_EQ(detector.Measure(after, 29), 30);
    EXPECT_EQ(detector.Cells(), std::vector<uint32_t>{5});
    // A level equal to the trigger lists no cell: cells need a change above it.
    EXPECT_EQ(detector.Measure(before, 30), 30);
    EXPECT_TRUE(detector.Cells().empty());
}

TEST(MotionDetector, TriggerZeroListsEveryChangedCellOnly)
{
    MotionDetector detector;
    FrameBuffer before = SolidFrame(320, 240, 24, 0x101010);
    FrameBuffer after = SolidFrame(320, 240, 24, 0x101010);
    FillCell(after, 0, 0x131010);  // change 1
    FillCell(after, 99, 0x101013); // change 1
    FillCell(after, 50, 0x111010); // change 1 / 3 = 0
    detector.Measure(before, 0);
    EXPECT_EQ(detector.Measure(after, 0), 1);
    EXPECT_EQ(detector.Cells(), (std::vector<uint32_t>{0, 99}));
    EXPECT_EQ(detector.Measure(after, 255), 0);
    EXPECT_TRUE(detector.Cells().empty());
}

TEST(MotionDetector, LeftoverRightColumnsAndTopRowsAreNotMeasured)
{
    // 325 x 243: cells of 32 x 24; picture columns 320..324 and rows 0..2 lie outside.
    MotionDetector detector;
    FrameBuffer before = SolidFrame(325, 243, 24, kBlack);
    FrameBuffer outside = SolidFrame(325, 243, 24, kBlack);
    FillRect(outside, 320, 0, 5, 243, kWhite);
    FillRect(outside, 0, 0, 325, 3, kWhite);
    detector.Measure(before, 10);
    EXPECT_EQ(detector.Measure(outside, 10), 0);
    EXPECT_TRUE(detector.Cells().empty());

    // The last measured column and the top measured row are in the grid.
    FrameBuffer edges = SolidFrame(325, 243, 24, kBlack);
    FillRect(edges, 288, 3, 32, 24, kWhite); // column 9, row 0
    EXPECT_EQ(detector.Measure(edges, 10), 255);
    EXPECT_EQ(detector.Cells(), std::vector<uint32_t>{90});
}

TEST(MotionDetector, FramesTheGridCannotCoverMeasureZeroAndKeepTheReference)
{
    MotionDetector detector;
    FrameBuffer black = SolidFrame(40, 40, 24, kBlack);
    FrameBuffer white = SolidFrame(40, 40, 24, kWhite);
    detector.Measure(black, 10);

    std::vector<FrameBuffer> unmeasurable;
    unmeasurable.push_back(SolidFrame(9, 40, 24, kWhite));
    unmeasurable.push_back(SolidFrame(40, 9, 24, kWhite));
    unmeasurable.push_back(SolidFrame(1, 1, 8, kWhite));
    unmeasurable.push_back(FrameBuffer{}); // no pixels
    FrameBuffer shortBuffer = SolidFrame(40, 40, 24, kWhite);
    shortBuffer.size -= 1; // the last row does not fit the delivered bytes
    unmeasurable.push_back(std::move(shortBuffer));
    FrameBuffer topDown = SolidFrame(40, 40, 24, kWhite);
    topDown.header().biHeight = -40;
    unmeasurable.push_back(std::move(topDown));

    for (const FrameBuffer& frame : unmeasurable) {
        EXPECT_EQ(detector.Measure(frame, -1), 0);
        EXPECT_TRUE(detector.Cells().empty());
    }
    // Compared with the last measurable frame, the black one.
    EXPECT_EQ(detector.Measure(white, 10), 255);
    EXPECT_EQ(detector.Cells().size(), 100u);
}

TEST(MotionDetector, FastAveragesEqualPixelByPixelAveragesOnRandomFrames)
{
    struct Size {
        int32_t width;
        int32_t height;
    };
    // Rows shorter than one strip, rows ending in a partial strip, cells of one pixel,
    // and cells taller than the 16-bit lane sums can hold in one batch.
    const Size sizes[] = {{10, 10}, {11, 13}, {21, 17}, {23, 19}, {97, 61}, {325, 243}, {641, 37}, {1283, 21},
                          {10, 2600}, {13, 21200}};
    std::mt19937 random(7);
    std::vector<uint32_t> scratch;
    for (uint16_t bits : kDepths) {
        for (const Size& size : sizes) {
            const FrameBuffer frame = RandomFrame(size.width, size.height, bits, random);
            CellAverages averages{};
            ASSERT_TRUE(ComputeCellAverages(frame, scratch, averages));
            const std::vector<uint32_t> expected = ReferenceDetector::Averages(frame);
            EXPECT_EQ(std::vector<uint32_t>(averages.begin(), averages.end()), expected)
                << size.width << "x" << size.height << "x" << bits;
        }
    }
}

TEST(MotionDetector, FollowsTheReferenceOverASequenceOfChangingFrames)
{
    std::mt19937 random(11);
    for (uint16_t bits : kDepths) {
        MotionDetector detector;
        ReferenceDetector reference;
        FrameBuffer frame = RandomFrame(163, 127, bits, random);
        for (int step = 0; step < 6; ++step) {
            // Repaint a few random rectangles so some cells change a little, some a lot.
            for (int i = 0; i < 3; ++i) {
                const int32_t x = static_cast<int32_t>(random() % 150);
                const int32_t y = static_cast<int32_t>(random() % 110);
                FillRect(frame, x, y, 13, 17, static_cast<uint32_t>(random()) & 0xFFFFFF);
            }
            const int32_t trigger = static_cast<int32_t>(random() % 40) - 2;
            EXPECT_EQ(detector.Measure(frame, trigger), reference.Measure(frame, trigger)) << bits << " " << step;
            EXPECT_EQ(detector.Cells(), reference.cells) << bits << " " << step;
        }
    }
}

TEST(MotionDetector, ReadsRowsAtTheDescriptorsStride)
{
    // A capture layer may deliver rows longer than the padded width needs; biSizeImage
    // says so and every row is read at that stride.
    std::mt19937 random(3);
    FrameBuffer frame = RandomFrame(50, 30, 24, random);
    const uint32_t stride = 50 * 3 + 2 + 12;
    FrameBuffer wide;
    wide.descriptor = frame.descriptor;
    wide.header().biSizeImage = stride * 30;
    wide.size = static_cast<int32_t>(stride * 30);
    wide.pixels = PixelBuffer::Allocate(stride * 30);
    for (uint32_t i = 0; i < stride * 30; ++i)
        wide.pixels.data()[i] = static_cast<uint8_t>(random());
    std::vector<uint32_t> scratch;
    CellAverages averages{};
    ASSERT_TRUE(ComputeCellAverages(wide, scratch, averages));
    EXPECT_EQ(std::vector<uint32_t>(averages.begin(), averages.end()), ReferenceDetector::Averages(wide));
}
