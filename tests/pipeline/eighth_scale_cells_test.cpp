// The motion grid measured on a camera JPEG decoded at 1/8 scale agrees with the grid of
// its full decode: a table of camera sizes and pictures, each encoded as a camera sends
// it, then decoded both ways by the station's own decoder. Damaged or mismatched
// pictures give no blocks and no grid.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/cell_averages.h"
#include "ostrevo/pipeline/eighth_scale_cells.h"
#include "ostrevo/pipeline/motion_detector.h"
#include "support/cell_test_pictures.h"
#include "support/jpeg_sample.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Cells of whole blocks, then cells of 108 rows whose edges cut blocks in half.
constexpr CameraSize kSizes[] = {{640, 480, false}, {1280, 720, false}, {1920, 1200, false}, {1920, 1080, true}};

// Adds nothing to the shared fixture, whose decoder_ and dir_ the tests use; it gives them a suite
// of their own.
class EighthScaleCellsTest : public CellGridTest {};

TEST_F(EighthScaleCellsTest, CellsFromBlocksAgreeWithTheFullDecodeForCameraSizesAndPictures)
{
    for (const CameraSize& size : kSizes) {
        for (const CellTestPicture& picture : kCellTestPictures) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + picture.name);
            const std::vector<uint8_t> jpeg = CameraJpeg(size.width, size.height, picture.make(size.width, size.height));
            ASSERT_FALSE(jpeg.empty());
            const GstSamplePtr sample = JpegSample(jpeg, size.width, size.height);

            // Both decodes read the same sample, so a difference in the grids comes from the way
            // of measuring and not from a second encoding.
            const std::optional<FrameBuffer> full = decoder_.Decode(sample.get());
            ASSERT_TRUE(full);
            std::vector<uint32_t> scratch;
            CellAverages expected;
            ASSERT_TRUE(ComputeCellAverages(*full, scratch, expected));

            const std::optional<EighthScalePicture> blocks = decoder_.DecodeEighthScale(sample.get());
            ASSERT_TRUE(blocks);
            // Rounded up, so that a rest of fewer than eight pixels still has a block: 1080 rows
            // give 135 blocks, and a width of 9 would give 2.
            EXPECT_EQ(blocks->blocksAcross, (size.width + 7) / 8);
            EXPECT_EQ(blocks->blocksDown, (size.height + 7) / 8);
            CellAverages measured;
            ASSERT_TRUE(ComputeCellAveragesFromBlocks(*blocks, measured));

            // A block holds one average for its eight rows. Where a cell's edge runs through it,
            // as with 108 rows = 13.5 blocks, the two halves can't be told apart, so a wider
            // difference is allowed.
            EXPECT_LE(WorstChannelDifference(expected, measured),
                      size.cutBlocks ? picture.cutTolerance : picture.tolerance);
        }
    }
}

TEST_F(EighthScaleCellsTest, LeftoverRowsAtTheTopAndColumnsAtTheRightAreLeftOutAsInTheFullMeasure)
{
    // 648 x 488: eight leftover columns and rows, painted white; the grid itself is black.
    constexpr int kWidth = 648;
    // Ten cells each way take 648 / 10 = 64 columns and 488 / 10 = 48 rows, so the grid covers 640
    // x 480 and leaves eight of each over.
    constexpr int kHeight = 488;
    const std::vector<uint8_t> jpeg = CameraJpeg(kWidth, kHeight, [](int x, int y) {
        // Both edges lie on multiples of eight, so no block mixes black and white.
        const bool leftover = x >= 640 || y < 8;
        return leftover ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 0};
    });
    const GstSamplePtr sample = JpegSample(jpeg, kWidth, kHeight);
    const std::optional<FrameBuffer> full = decoder_.Decode(sample.get());
    const std::optional<EighthScalePicture> blocks = decoder_.DecodeEighthScale(sample.get());
    ASSERT_TRUE(full && blocks);
    std::vector<uint32_t> scratch;
    CellAverages expected;
    CellAverages measured;
    ASSERT_TRUE(ComputeCellAverages(*full, scratch, expected));
    ASSERT_TRUE(ComputeCellAveragesFromBlocks(*blocks, measured));
    for (size_t cell = 0; cell < expected.size(); ++cell)
        for (unsigned shift : {0u, 8u, 16u})
            EXPECT_LE(ChannelDifference(expected[cell], measured[cell], shift), 2) << "cell " << cell;
}

TEST_F(EighthScaleCellsTest, DamagedOrMismatchedPicturesGiveNoBlocks)
{
    const std::vector<uint8_t> jpeg = CameraJpeg(640, 480, [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90};
    });
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    std::vector<uint8_t> resized = jpeg;
    // Only the size in the header changes; the compressed data is still that of 640 x 480. The
    // sample below states 8192 x 8192 too, so comparing the two sizes can't be what refuses it.
    ASSERT_TRUE(PatchFrameSize(resized, 8192, 8192));
    const std::vector<uint8_t> garbage(4000, 0x5A);

    // The intact picture has to decode first, otherwise the refusals below would prove nothing.
    // Each temporary sample lives until its call has returned.
    EXPECT_TRUE(decoder_.DecodeEighthScale(JpegSample(jpeg, 640, 480).get()));
    EXPECT_FALSE(decoder_.DecodeEighthScale(JpegSample(cut, 640, 480).get()));
    EXPECT_FALSE(decoder_.DecodeEighthScale(JpegSample(jpeg, 320, 240).get())) << "size other than the sample states";
    EXPECT_FALSE(decoder_.DecodeEighthScale(JpegSample(resized, 8192, 8192).get()));
    EXPECT_FALSE(decoder_.DecodeEighthScale(JpegSample(garbage, 640, 480).get()));
    EXPECT_FALSE(decoder_.DecodeEighthScale(JpegSample(jpeg, 9000, 480).get())) << "beyond the frame limits";
    // The decompressor is ready for the next picture after each refusal.
    EXPECT_TRUE(decoder_.DecodeEighthScale(JpegSample(jpeg, 640, 480).get()));
}

TEST_F(EighthScaleCellsTest, AGreyCameraIsMeasuredOnBlocksAsOnItsFullDecode)
{
    const std::string path = dir_.File("grey.jpg");
    ASSERT_TRUE(WriteTestJpeg(path, 640, 480, [](int x, int y) {
        // Squares of 16 pixels hold whole blocks of one grey. A cell of 64 x 48 covers 4 x 3
        // squares, half of them 40 and half 200, so each cell averages about 120.
        const auto grey = static_cast<uint8_t>((x / 16 + y / 16) % 2 ? 200 : 40);
        return std::array<uint8_t, 3>{grey, grey, grey};
    }, 85, TestJpegKind::Grey));
    const GstSamplePtr sample = JpegSample(ReadFileBytes(path), 640, 480);
    // The file has one component, yet both ways must deliver three channels, which the loop below
    // compares one by one.
    const std::optional<FrameBuffer> full = decoder_.Decode(sample.get());
    const std::optional<EighthScalePicture> blocks = decoder_.DecodeEighthScale(sample.get());
    ASSERT_TRUE(full && blocks);
    std::vector<uint32_t> scratch;
    CellAverages expected;
    CellAverages measured;
    ASSERT_TRUE(ComputeCellAverages(*full, scratch, expected));
    ASSERT_TRUE(ComputeCellAveragesFromBlocks(*blocks, measured));
    for (size_t cell = 0; cell < expected.size(); ++cell)
        for (unsigned shift : {0u, 8u, 16u})
            EXPECT_LE(ChannelDifference(expected[cell], measured[cell], shift), 1) << "cell " << cell;
}

TEST_F(EighthScaleCellsTest, BlocksThatDoNotMatchThePicturesSizeGiveNoGrid)
{
    EighthScalePicture picture{.width = 640, .height = 480, .blocksAcross = 80, .blocksDown = 60, .bgr = {}};
    // Three bytes for each of the 80 x 60 blocks. All are 128, or 0x80, so a cell reads 0x808080.
    picture.bgr.assign(80 * 60 * 3, 128);
    CellAverages averages;
    EXPECT_TRUE(ComputeCellAveragesFromBlocks(picture, averages));
    EXPECT_EQ(averages[0], 0x808080u);

    EighthScalePicture shortRows = picture;
    // One byte short: 14399 instead of 14400.
    shortRows.bgr.pop_back();
    EighthScalePicture wrongBlocks = picture;
    // A width of 640 makes 80 blocks, so 81 contradicts the picture's own size.
    wrongBlocks.blocksAcross = 81;
    // This one agrees with itself, 9 columns in 2 blocks with all their bytes, but 9 / 10 leaves
    // no whole column for a cell.
    EighthScalePicture tooNarrow{.width = 9, .height = 480, .blocksAcross = 2, .blocksDown = 60, .bgr = {}};
    tooNarrow.bgr.assign(2 * 60 * 3, 0);
    for (const EighthScalePicture* bad : {&shortRows, &wrongBlocks, &tooNarrow})
        EXPECT_FALSE(ComputeCellAveragesFromBlocks(*bad, averages));
}

} // namespace

namespace {

TEST_F(EighthScaleCellsTest, MotionMeasuredOnBlocksMatchesTheFullDecodesLevelsAndCells)
{
    // A person-sized box crossing a pinwheel, frame by frame, at the size whose cells cut blocks.
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    constexpr int kTrigger = 10;
    // Each way of measuring has its own detector, because a level comes from comparing a picture
    // with the one measured before it.
    MotionDetector fullDetector;
    MotionDetector blockDetector;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The box is 250 wide and moves by 300, from 200 to 500, 800 and 1100, so it leaves its
        // old place entirely at each step.
        const int left = 200 + 300 * step;
        const std::vector<uint8_t> jpeg = CameraJpeg(kWidth, kHeight, [left](int x, int y) {
            if (x >= left && x < left + 250 && y >= 300 && y < 900)
                return std::array<uint8_t, 3>{200, 170, 120};
            return Pinwheel(x, y, kWidth, kHeight);
        });
        const GstSamplePtr sample = JpegSample(jpeg, kWidth, kHeight);
        const std::optional<FrameBuffer> full = decoder_.Decode(sample.get());
        const std::optional<EighthScalePicture> blocks = decoder_.DecodeEighthScale(sample.get());
        ASSERT_TRUE(full && blocks);
        const int32_t fullLevel = fullDetector.Measure(*full, kTrigger);
        const int32_t blockLevel = blockDetector.Measure(*blocks, kTrigger);
        EXPECT_NEAR(blockLevel, fullLevel, 2);
        // The first picture has none before it to differ from. Later levels must lie well above
        // the trigger, so that the agreement is tested on real motion and not on two quiet grids.
        if (step > 0) {
            EXPECT_GT(fullLevel, 3 * kTrigger);
        }
        // Levels may differ by 2, but the cells reported as moving have to be the same ones.
        EXPECT_EQ(blockDetector.Cells(), fullDetector.Cells());
    }
}

} // namespace
