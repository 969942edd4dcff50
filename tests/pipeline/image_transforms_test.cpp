/*
 * Checks in-place rotation and mirroring of uncompressed bitmap frames by comparing pixels with a
 * coordinate formula for each transform. Most tests fill a frame with seeded random pixels, keep
 * it as the reference, transform a copy and look up every source pixel at its mapped place. The
 * formulas work on stored rows, so one test also pins the turns to picture corners. The rest cover
 * combined transforms, row padding, input that must stay unchanged and the reuse of pixel buffers.
 */
#include "ostrevo/pipeline/image_transforms.h"

#include "support/test_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace test_frames;

namespace {

// Rows are padded to a multiple of four bytes, so at 8, 16 and 24 bits the padding varies with the
// width, while 32-bit rows never have any.
const uint16_t kDepths[] = {8, 16, 24, 32};

struct Size {
    int32_t width;
    int32_t height;
};
// One pixel, one row, one column, a 24-bit row needing padding (321 x 241), partial
// and whole 16-pixel tiles.
const Size kSizes[] = {{1, 1}, {2, 1}, {1, 3}, {5, 3}, {17, 33}, {33, 16}, {64, 48}, {321, 241}};

std::string Describe(const Size& size, uint16_t bits)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(bits);
}

// Where source pixel (x, stored row y) of a w x h frame lands, as the transforms
// define it: the result's x and stored row.
struct Position {
    int32_t x;
    int32_t y;
};
using Mapping = Position (*)(int32_t x, int32_t y, int32_t w, int32_t h);

// With rows stored bottom-up this is a clockwise turn. In a 2 x 1 frame, pixel (0, 0) goes to (0,
// 1) and (1, 0) to (0, 0). The result is h wide and w high, so the new row is counted from w.
Position Turned90(int32_t x, int32_t y, int32_t w, int32_t) { return {y, w - 1 - x}; }
Position Turned180(int32_t x, int32_t y, int32_t w, int32_t h) { return {w - 1 - x, h - 1 - y}; }
// Undoes Turned90: (x, y) goes to (y, w - 1 - x) there, and applying this to the turned frame,
// whose height is w, gives (x, y) back.
Position Turned270(int32_t x, int32_t y, int32_t, int32_t h) { return {h - 1 - y, x}; }
Position MirroredLeftRight(int32_t x, int32_t y, int32_t w, int32_t) { return {w - 1 - x, y}; }
Position MirroredTopBottom(int32_t x, int32_t y, int32_t, int32_t h) { return {x, h - 1 - y}; }

// Every source pixel's bytes are where the mapping sends them.
void ExpectMoved(const FrameBuffer& source, const FrameBuffer& result, Mapping mapping, const std::string& what)
{
    // The loop runs over the source's size because a quarter turn exchanges the result's. The
    // mapping sends no two pixels to one place, so with matching sizes the whole result gets
    // checked, apart from row padding. The ASSERT below leaves only this helper at the first
    // mismatch; the calling test goes on with its next case.
    const int32_t w = source.header().biWidth;
    const int32_t h = source.header().biHeight;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const Position p = mapping(x, y, w, h);
            ASSERT_EQ(StoredPixelBytes(result, p.x, p.y), StoredPixelBytes(source, x, y))
                << what << " pixel " << x << "," << y;
        }
    }
}

void ExpectSameHeader(const FrameBuffer& a, const FrameBuffer& b, const std::string& what)
{
    // Comparing raw bytes makes every part of the descriptor count, not just width, height and
    // depth.
    EXPECT_EQ(std::memcmp(&a.descriptor, &b.descriptor, sizeof a.descriptor), 0) << what;
    EXPECT_EQ(a.size, b.size) << what;
}

} // namespace

TEST(ImageTransforms, QuarterTurnsMoveEveryPixelAndExchangeTheSize)
{
    std::mt19937 random(5);
    for (uint16_t bits : kDepths) {
        for (const Size& size : kSizes) {
            for (int degrees : {90, 270}) {
                const FrameBuffer source = RandomFrame(size.width, size.height, bits, random);
                FrameBuffer frame = CopyFrame(source);
                Rotate(frame, degrees);
                const std::string what = Describe(size, bits) + " by " + std::to_string(degrees);
                const BitmapInfoHeader& h = frame.header();
                EXPECT_EQ(h.biWidth, size.height) << what;
                EXPECT_EQ(h.biHeight, size.width) << what;
                EXPECT_EQ(h.biBitCount, bits) << what;
                // A turned row holds as many pixels as the source had rows, so the stride has to
                // be worked out afresh. For 321 x 241 at 24 bits that is 241 * 3 = 723 bytes,
                // padded to 724, times 321 rows.
                const uint32_t stride = static_cast<uint32_t>(DibStride(size.height, bits));
                EXPECT_EQ(h.biSizeImage, stride * static_cast<uint32_t>(size.width)) << what;
                EXPECT_EQ(frame.size, static_cast<int32_t>(h.biSizeImage)) << what;
                ExpectMoved(source, frame, degrees == 90 ? Turned90 : Turned270, what);
            }
        }
    }
}

TEST(ImageTransforms, HalfTurnAndMirrorsKeepTheDescriptor)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambda captures nothing; Rotate needs
        // that wrapper for its extra angle argument.
        void (*apply)(FrameBuffer&);
        Mapping mapping;
    };
    const Case cases[] = {
        {"rotate 180", [](FrameBuffer& f) { Rotate(f, 180); }, Turned180},
        {"left-right", MirrorLeftRight, MirroredLeftRight},
        {"top-bottom", MirrorTopBottom, MirroredTopBottom},
    };
    std::mt19937 random(9);
    for (const Case& c : cases) {
        for (uint16_t bits : kDepths) {
            for (const Size& size : kSizes) {
                const FrameBuffer source = RandomFrame(size.width, size.height, bits, random);
                FrameBuffer frame = CopyFrame(source);
                c.apply(frame);
                const std::string what = Describe(size, bits) + " " + c.name;
                ExpectSameHeader(frame, source, what);
                ExpectMoved(source, frame, c.mapping, what);
            }
        }
    }
}

TEST(ImageTransforms, PicturePlacesOfTheCornersAfterTurning)
{
    // 320 x 240: turned clockwise, the top-left corner ends at the top-right and the
    // bottom-left at the top-left; turned back, the top-left ends at the bottom-left.
    constexpr uint32_t kTopLeft = 0xFF0000;
    constexpr uint32_t kBottomLeft = 0x00FF00;
    FrameBuffer frame = SolidFrame(320, 240, 24, 0);
    SetPixel(frame, 0, 0, kTopLeft);
    SetPixel(frame, 0, 239, kBottomLeft);

    FrameBuffer clockwise = CopyFrame(frame);
    Rotate(clockwise, 90);
    // The turned frame is 240 x 320, so column 239 is its right edge. StoredRow turns a picture
    // row, counted from the top, into the row in memory.
    EXPECT_EQ(ReadPixel(clockwise.descriptor, 239, StoredRow(clockwise, 0), clockwise.pixels.data()), kTopLeft);
    EXPECT_EQ(ReadPixel(clockwise.descriptor, 0, StoredRow(clockwise, 0), clockwise.pixels.data()), kBottomLeft);

    FrameBuffer counter = CopyFrame(frame);
    Rotate(counter, 270);
    // Row 319 is the bottom of the turned picture, now 320 rows high.
    EXPECT_EQ(ReadPixel(counter.descriptor, 0, StoredRow(counter, 319), counter.pixels.data()), kTopLeft);

    // 2 x 1 (P0 P1) turned clockwise: stored row 0 holds P1, stored row 1 holds P0, so
    // P0 is on top.
    FrameBuffer pair = SolidFrame(2, 1, 24, 0);
    SetStoredPixel(pair, 0, 0, 0x102030);
    SetStoredPixel(pair, 1, 0, 0x405060);
    Rotate(pair, 90);
    ASSERT_EQ(pair.header().biWidth, 1);
    ASSERT_EQ(pair.header().biHeight, 2);
    EXPECT_EQ(ReadPixel(pair.descriptor, 0, 0, pair.pixels.data()), 0x405060u);
    EXPECT_EQ(ReadPixel(pair.descriptor, 0, 1, pair.pixels.data()), 0x102030u);
}

TEST(ImageTransforms, PaddedStrideOf321By241)
{
    std::mt19937 random(2);
    FrameBuffer frame = RandomFrame(321, 241, 24, random);
    ASSERT_EQ(frame.stride(), 964);
    Rotate(frame, 90);
    // 241 pixels take 723 bytes, which leaves one padding byte per row, at offset 723. The loop at
    // the end reads exactly that byte.
    EXPECT_EQ(frame.stride(), 724);
    EXPECT_EQ(frame.header().biSizeImage, 724u * 321u);
    // Turning makes the image larger, 232404 bytes against 232324, so a buffer sized for the
    // source's rows would be too small for the result.
    EXPECT_GT(frame.header().biSizeImage, 964u * 241u);
    // The result's padding carries no stale bytes.
    for (int32_t y = 0; y < 321; ++y)
        EXPECT_EQ(frame.pixels.data()[static_cast<size_t>(y) * 724 + 723], 0) << y;
}

TEST(ImageTransforms, HalfTurnEqualsBothMirrors)
{
    std::mt19937 random(4);
    for (uint16_t bits : kDepths) {
        const FrameBuffer source = RandomFrame(37, 23, bits, random);
        FrameBuffer turned = CopyFrame(source);
        Rotate(turned, 180);
        FrameBuffer mirrored = CopyFrame(source);
        MirrorLeftRight(mirrored);
        MirrorTopBottom(mirrored);
        // The identity mapping turns ExpectMoved into a pixel-for-pixel comparison that ignores
        // padding.
        ExpectMoved(turned, mirrored, [](int32_t x, int32_t y, int32_t, int32_t) { return Position{x, y}; },
                    std::to_string(bits));
    }
}

TEST(ImageTransforms, MirrorAfterAQuarterTurnUsesTheTurnedWidth)
{
    std::mt19937 random(6);
    const FrameBuffer source = RandomFrame(40, 7, 24, random);
    FrameBuffer frame = CopyFrame(source);
    Rotate(frame, 90);
    // The frame is now 7 wide and 40 high. Mirroring with the old width would send column y to 39
    // - y, at least 33 and far outside the row.
    MirrorLeftRight(frame);
    // Clockwise then mirrored left-right: source (x, y) lands on (6 - y, 39 - x).
    ExpectMoved(source, frame, [](int32_t x, int32_t y, int32_t w, int32_t h) { return Position{h - 1 - y, w - 1 - x}; },
                "90 then left-right");
}

TEST(ImageTransforms, OrientingInOnePassEqualsTurnThenMirrors)
{
    std::mt19937 random(12);
    for (uint16_t bits : kDepths) {
        for (const Size& size : kSizes) {
            const FrameBuffer source = RandomFrame(size.width, size.height, bits, random);
            // Rotate ignores 45, so in that case only the mirrors may show.
            for (int degrees : {0, 90, 180, 270, 45}) {
                // Bit 0 selects left-right and bit 1 top-bottom, so 3 means both.
                for (int mirrors = 0; mirrors < 4; ++mirrors) {
                    const bool leftRight = (mirrors & 1) != 0;
                    const bool topBottom = (mirrors & 2) != 0;
                    FrameBuffer oneStep = CopyFrame(source);
                    OrientFrame(oneStep, degrees, leftRight, topBottom);
                    FrameBuffer stepByStep = CopyFrame(source);
                    // The turn has to come first: mirroring left-right before a quarter turn gives
                    // the same picture as mirroring top-bottom after it.
                    Rotate(stepByStep, degrees);
                    if (leftRight)
                        MirrorLeftRight(stepByStep);
                    if (topBottom)
                        MirrorTopBottom(stepByStep);
                    const std::string what = Describe(size, bits) + " " + std::to_string(degrees) + " mirrors "
                                             + std::to_string(mirrors);
                    ExpectSameHeader(oneStep, stepByStep, what);
                    ExpectMoved(oneStep, stepByStep, [](int32_t x, int32_t y, int32_t, int32_t) { return Position{x, y}; },
                                what);
                }
            }
        }
    }
}

TEST(ImageTransforms, OtherAnglesAndUnusableFramesChangeNothing)
{
    std::mt19937 random(8);
    const FrameBuffer source = RandomFrame(13, 11, 24, random);
    // Angles are not normalised: -90 is not taken as 270, and 360 is simply another value that
    // changes nothing.
    for (int degrees : {0, 45, -90, 360, 91}) {
        FrameBuffer frame = CopyFrame(source);
        Rotate(frame, degrees);
        ExpectSameHeader(frame, source, std::to_string(degrees));
        EXPECT_EQ(std::memcmp(frame.pixels.data(), source.pixels.data(), static_cast<size_t>(source.size)), 0);
    }

    FrameBuffer empty;
    // The header describes a 13 x 11 picture but there are no pixels behind it. A turn that
    // touched the header anyway would leave a width of 11.
    empty.header() = MakeBitmapHeader(13, 11, 24);
    Rotate(empty, 90);
    MirrorLeftRight(empty);
    MirrorTopBottom(empty);
    EXPECT_FALSE(empty.HasPixels());
    EXPECT_EQ(empty.header().biWidth, 13);

    // A buffer shorter than its rows, or a depth the transforms do not know.
    FrameBuffer shortBuffer = CopyFrame(source);
    // Only the recorded size shrinks, from 440 to 439 bytes, one short of 11 rows of 40.
    shortBuffer.size -= 1;
    FrameBuffer otherDepth = CopyFrame(source);
    // At 12 bits a pixel is not a whole number of bytes. The buffer is still long enough for such
    // rows, so the depth alone rules the frame out.
    otherDepth.header().biBitCount = 12;
    for (FrameBuffer* frame : {&shortBuffer, &otherDepth}) {
        // Taken after the change to size or depth, so the comparisons expect the altered header to
        // survive as it is.
        const FrameBuffer before = CopyFrame(*frame);
        for (int degrees : {90, 180, 270}) {
            Rotate(*frame, degrees);
            ExpectSameHeader(*frame, before, "unusable");
        }
        MirrorLeftRight(*frame);
        MirrorTopBottom(*frame);
        EXPECT_EQ(std::memcmp(frame->pixels.data(), before.pixels.data(), static_cast<size_t>(before.size)), 0);
    }
}

TEST(ImageTransforms, QuarterTurnsRecycleTheirBuffersThroughThePool)
{
    // Each turn hands its source buffer back to the pool and the next turn of a frame
    // of that size takes it again: after the first, no turn needs fresh memory.
    std::mt19937 random(10);
    FrameBuffer frame = RandomFrame(640, 480, 24, random);
    // Kept for its address only and never read through, since the first turn gives this buffer
    // away.
    const uint8_t* original = frame.pixels.data();
    Rotate(frame, 90);
    const uint8_t* turned = frame.pixels.data();
    EXPECT_NE(turned, original);
    // 640 x 480 and 480 x 640 both need 921600 bytes at 24 bits without padding, so the two
    // buffers can stand in for each other and the frame alternates between them.
    Rotate(frame, 90);
    EXPECT_EQ(frame.pixels.data(), original);
    Rotate(frame, 270);
    EXPECT_EQ(frame.pixels.data(), turned);
}
