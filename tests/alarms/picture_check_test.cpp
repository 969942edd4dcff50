// What the alarms see in a frame: near-uniform pictures (black, one colour, faint noise,
// in every depth) told from pictures with detail, byte-identical frames told by their
// fingerprint, and frames that cannot be read refused.

#include "ostrevo/alarms/picture_check.h"

#include "support/test_frames.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The paint function draws on a black frame of the given depth, and uniform is the verdict
// expected for the result.
struct UniformCase {
    const char* name;
    uint16_t bitCount;
    std::function<void(FrameBuffer&)> paint;
    bool uniform;
};

class Uniformity : public ::testing::TestWithParam<UniformCase> {};

TEST_P(Uniformity, APictureWithoutDetailIsUniform)
{
    const UniformCase& c = GetParam();
    FrameBuffer frame = test_frames::SolidFrame(160, 120, c.bitCount, 0x000000);
    c.paint(frame);
    const std::optional<PictureCheck> check = CheckPicture(frame);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->uniform, c.uniform);
}

// Fills the frame with grey levels from 20 up to 20 + amplitude - 1: 20 to 25 for an amplitude of
// 6, and 20 to 219 for 200. An amplitude above 236 would spill out of one byte into the next
// channel.
void Noise(FrameBuffer& frame, int amplitude)
{
    // A fixed seed gives the same noise in each run, so a verdict near the threshold cannot change
    // from run to run.
    std::mt19937 random(7);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            test_frames::SetPixel(frame, x, y, (20 + static_cast<uint32_t>(random() % amplitude)) * 0x010101u);
}

std::vector<UniformCase> Cases()
{
    std::vector<UniformCase> cases;
    for (const uint16_t depth : {8, 16, 24, 32}) {
        const std::string suffix = std::to_string(depth);
        cases.push_back({"Black", depth, [](FrameBuffer&) {}, true});
        cases.push_back({"Red", depth, [](FrameBuffer& f) { test_frames::FillRect(f, 0, 0, 160, 120, 0xFF0000); }, true});
        cases.push_back({"FaintNoise", depth, [](FrameBuffer& f) { Noise(f, 6); }, true});
        // A few hot pixels are no detail; a shape across a tenth of the picture is.
        cases.push_back({"HotPixels", depth,
                         [](FrameBuffer& f) {
                             // Five single white pixels at x = 10, 40, 70, 100 and 130, out of
                             // 19,200 in the frame.
                             for (int i = 0; i < 5; ++i)
                                 test_frames::SetPixel(f, 10 + 30 * i, 50, 0xFFFFFF);
                         },
                         true});
        // 40 × 40 pixels are 1,600 of 19,200, about a twelfth, and their grey of 48 lies not far
        // above the black around them. Size makes this detail, where the much brighter hot pixels
        // are none.
        cases.push_back({"DimShape", depth, [](FrameBuffer& f) { test_frames::FillRect(f, 40, 30, 40, 40, 0x303030); },
                         false});
        cases.push_back({"StrongNoise", depth, [](FrameBuffer& f) { Noise(f, 200); }, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Uniformity, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<UniformCase>& info) {
                             // The depth is part of the name because test names must be unique
                             // within a suite, and each picture comes in four depths.
                             return std::string(info.param.name) + std::to_string(info.param.bitCount);
                         });

TEST(PictureCheck, IdenticalFramesShareAFingerprintAndOneByteChangesIt)
{
    std::mt19937 random(3);
    const FrameBuffer first = test_frames::RandomFrame(64, 48, 24, random);
    FrameBuffer second = test_frames::CopyFrame(first);
    EXPECT_EQ(CheckPicture(first)->fingerprint, CheckPicture(second)->fingerprint);
    // Flips a single bit. The frame has 64 × 48 × 3 = 9,216 bytes and its rows of 192 bytes need
    // no padding, so byte 1000 belongs to a pixel.
    second.pixels.data()[1000] ^= 1;
    EXPECT_NE(CheckPicture(first)->fingerprint, CheckPicture(second)->fingerprint);
}

TEST(PictureCheck, AFrameThatCannotBeReadIsRefused)
{
    FrameBuffer shortened = test_frames::SolidFrame(64, 48, 24, 0);
    // The header still describes the whole picture, but the size now covers just half of it.
    shortened.size = shortened.size / 2;
    FrameBuffer lying = test_frames::SolidFrame(64, 48, 24, 0);
    // The header claims 4,800 rows where there is memory for 48. Reading by the header would run
    // far past the buffer.
    lying.header().biHeight = 4800;
    FrameBuffer odd = test_frames::SolidFrame(64, 48, 24, 0);
    // Twelve bits is none of the depths the checks above use.
    odd.header().biBitCount = 12;
    FrameBuffer empty;
    for (const FrameBuffer* frame : {&shortened, &lying, &odd, &empty})
        EXPECT_FALSE(CheckPicture(*frame).has_value());
}

} // namespace
