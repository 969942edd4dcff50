// A camera JPEG shown in a pane smaller than the picture is decoded at the smallest of
// 1/2, 1/4 and 1/8 scale that covers the pane, and motion is measured on the blocks taken
// from that picture: the scale chosen for pane and camera sizes, the grid of those blocks
// against the full decode's for camera sizes and pictures, and damaged or mismatched
// pictures refused. The pictures are encoded as a camera sends them and decoded by the
// station's own decoder.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/capture/samples/scaled_decode.h"
#include "ostrevo/pipeline/cell_averages.h"
#include "ostrevo/pipeline/eighth_scale_cells.h"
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

TEST(ScaleCovering, TheSmallestScaleWhosePictureStillCoversThePane)
{
    struct Case {
        int width;
        int height;
        PictureArea pane;
        int denominator;
    };
    const Case cases[] = {
        {640, 480, {320, 240}, 2},   // four cameras
        {640, 480, {226, 183}, 2},   // eight cameras
        {640, 480, {640, 480}, 1},   // one camera, pixel for pixel
        {640, 480, {321, 240}, 1},   // a pixel wider than half
        {640, 480, {160, 120}, 4},
        {640, 480, {80, 60}, 8},
        {640, 480, {81, 60}, 4},
        {1280, 720, {320, 240}, 2},  // 1/4 is 180 rows high
        {1920, 1080, {320, 240}, 4},
        {1920, 1080, {320, 180}, 4},
        {1920, 1080, {240, 135}, 8},
        {641, 481, {321, 241}, 2},   // the library rounds scaled sides up
        {640, 480, {0, 0}, 1},       // no area
        {0, 0, {320, 240}, 1},       // no picture
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleCovering(c.width, c.height, c.pane), c.denominator)
            << c.width << "x" << c.height << " in " << c.pane.width << "x" << c.pane.height;
}

constexpr CameraSize kSizes[] = {{640, 480, false}, {1280, 720, false}, {1920, 1080, true}};

class ScaledDecodeTest : public CellGridTest {};

TEST_F(ScaledDecodeTest, CellsFromAScaledPictureAgreeWithTheFullDecodeForCameraSizesAndPictures)
{
    for (const CameraSize& size : kSizes) {
        for (const CellTestPicture& picture : kCellTestPictures) {
            const std::vector<uint8_t> jpeg = CameraJpeg(size.width, size.height, picture.make(size.width, size.height));
            ASSERT_FALSE(jpeg.empty());
            const GstSamplePtr sample = JpegSample(jpeg, size.width, size.height);
            const std::optional<FrameBuffer> full = decoder_.Decode(sample.get());
            ASSERT_TRUE(full);
            std::vector<uint32_t> scratch;
            CellAverages expected;
            ASSERT_TRUE(ComputeCellAverages(*full, scratch, expected));

            for (const int denominator : {2, 4, 8}) {
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + picture.name
                             + " at 1/" + std::to_string(denominator));
                // A pane exactly the scaled picture's size.
                const PictureArea pane{ScaledSide(size.width, denominator), ScaledSide(size.height, denominator)};
                const std::optional<FrameBuffer> shown = decoder_.DecodeToShow(sample.get(), pane);
                ASSERT_TRUE(shown);
                ASSERT_TRUE(shown->IsMeasuredOnly());
                ASSERT_TRUE(shown->shown);
                EXPECT_EQ(shown->shown->denominator, denominator);
                EXPECT_EQ(shown->shown->width, pane.width);
                EXPECT_EQ(shown->shown->height, pane.height);
                EXPECT_EQ(shown->header().biWidth, size.width);
                EXPECT_EQ(shown->header().biHeight, size.height);
                EXPECT_EQ(*shown->cameraJpeg, jpeg);
                EXPECT_EQ(shown->eighthScale->blocksAcross, (size.width + 7) / 8);
                EXPECT_EQ(shown->eighthScale->blocksDown, (size.height + 7) / 8);
                CellAverages measured;
                ASSERT_TRUE(ComputeCellAveragesFromBlocks(*shown->eighthScale, measured));
                EXPECT_LE(WorstChannelDifference(expected, measured),
                          size.cutBlocks ? picture.cutTolerance : picture.tolerance);
            }
        }
    }
}

TEST_F(ScaledDecodeTest, APaneLargerThanHalfThePictureGetsItInFull)
{
    const std::vector<uint8_t> jpeg = CameraJpeg(640, 480, kCellTestPictures[0].make(640, 480));
    const GstSamplePtr sample = JpegSample(jpeg, 640, 480);
    for (const PictureArea pane : {PictureArea{640, 480}, PictureArea{321, 200}, PictureArea{}}) {
        const std::optional<FrameBuffer> frame = decoder_.DecodeToShow(sample.get(), pane);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->HasPixels()) << pane.width << "x" << pane.height;
        EXPECT_FALSE(frame->shown);
        EXPECT_EQ(*frame->cameraJpeg, jpeg);
    }
}

TEST_F(ScaledDecodeTest, DamagedOrMismatchedPicturesAreRefused)
{
    const std::vector<uint8_t> jpeg = CameraJpeg(640, 480, [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90};
    });
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    std::vector<uint8_t> resized = jpeg;
    ASSERT_TRUE(PatchFrameSize(resized, 8192, 8192));
    const std::vector<uint8_t> garbage(4000, 0x5A);
    const PictureArea pane{320, 240};

    EXPECT_TRUE(decoder_.DecodeToShow(JpegSample(jpeg, 640, 480).get(), pane));
    EXPECT_FALSE(decoder_.DecodeToShow(JpegSample(cut, 640, 480).get(), pane));
    EXPECT_FALSE(decoder_.DecodeToShow(JpegSample(jpeg, 800, 600).get(), pane)) << "size other than the sample states";
    EXPECT_FALSE(decoder_.DecodeToShow(JpegSample(resized, 8192, 8192).get(), pane));
    EXPECT_FALSE(decoder_.DecodeToShow(JpegSample(garbage, 640, 480).get(), pane));
    EXPECT_FALSE(decoder_.DecodeToShow(JpegSample(jpeg, 9000, 480).get(), pane)) << "beyond the frame limits";

    JpegDecompressor decompressor;
    decompressor.error.pub.output_message = [](j_common_ptr) {};
    ScaledPicture picture;
    for (const int notAScale : {0, 1, 3, 16})
        EXPECT_FALSE(DecodeScaled(decompressor, jpeg.data(), jpeg.size(), 640, 480, notAScale, picture)) << notAScale;
    // The decompressors are ready for the next picture after each refusal.
    EXPECT_TRUE(DecodeScaled(decompressor, jpeg.data(), jpeg.size(), 640, 480, 4, picture));
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 120);
    EXPECT_TRUE(picture.Whole());
    EXPECT_TRUE(decoder_.DecodeToShow(JpegSample(jpeg, 640, 480).get(), pane));
    // Blocks are taken only from a whole picture of the scaled size.
    EXPECT_FALSE(BlocksOf(picture, 640, 480).bgr.empty());
    EXPECT_TRUE(BlocksOf(picture, 648, 480).bgr.empty());
    picture.bgrx.reset();
    EXPECT_TRUE(BlocksOf(picture, 640, 480).bgr.empty());
}

} // namespace
