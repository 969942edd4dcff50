/*
 * Covers the pixel memory and bitmap layout that frames rest on: decoding a stored pixel at each
 * depth, rows padded to four bytes, the reuse of released blocks, and size arithmetic that must
 * not wrap. FrameBuffer::Create pairs a descriptor with a pixel block; the pixel tests fill that
 * block and read it back through ReadPixel, which needs both. The size tests hold FrameBytes and
 * Create to the same answer, so a size that one refuses gives a frame without pixels from the
 * other.
 */
#include "ostrevo/base/frame_buffer.h"

#include "ostrevo/base/frame_limits.h"
#include "support/test_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace test_frames;

namespace {

// A one-pixel frame of the given depth holding `bytes` as its pixel.
FrameBuffer OnePixel(uint16_t bitCount, std::initializer_list<uint8_t> bytes)
{
    // A one-pixel row is padded to four bytes at 8, 16, 24 and 32 bits, so biSizeImage is 4: the
    // memset clears the padding too, and `bytes` may hold at most four values.
    FrameBuffer frame = FrameBuffer::Create(1, 1, bitCount);
    std::memset(frame.pixels.data(), 0, frame.header().biSizeImage);
    std::memcpy(frame.pixels.data(), bytes.begin(), bytes.size());
    return frame;
}

} // namespace

TEST(ReadPixel, ReadsEachDepthAs0x00RRGGBB)
{
    struct Case {
        const char* name;
        uint16_t bits;
        std::initializer_list<uint8_t> bytes;
        uint32_t rgb;
    };
    // Bytes stand in memory order, low byte first. {0x21, 0x04} is 0x0421, whose three five-bit
    // fields each hold 1; shifted left by three, each reads 0x08. A full field of 0x1F therefore
    // reads 0xF8, not 0xFF.
    const Case cases[] = {
        {"24-bit blue, green, red", 24, {0x11, 0x22, 0x33}, 0x332211},
        {"32-bit fourth byte ignored", 32, {0x11, 0x22, 0x33, 0xFF}, 0x332211},
        {"16-bit 0x7FFF", 16, {0xFF, 0x7F}, 0xF8F8F8},
        {"16-bit red field", 16, {0x00, 0x7C}, 0xF80000},
        {"16-bit green field", 16, {0xE0, 0x03}, 0x00F800},
        {"16-bit blue field", 16, {0x1F, 0x00}, 0x0000F8},
        {"16-bit top bit ignored", 16, {0x00, 0x80}, 0x000000},
        {"16-bit low fields", 16, {0x21, 0x04}, 0x080808},
        {"8-bit grey index", 8, {0x42}, 0x424242},
        {"8-bit white", 8, {0xFF}, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        const FrameBuffer frame = OnePixel(c.bits, c.bytes);
        EXPECT_EQ(ReadPixel(frame.descriptor, 0, 0, frame.pixels.data()), c.rgb) << c.name;
    }
}

TEST(ReadPixel, OtherDepthsReadBlack)
{
    for (uint16_t bits : {1, 4, 12, 48}) {
        FrameBuffer frame = OnePixel(24, {0xFF, 0xFF, 0xFF});
        // Only the depth in the header changes. The stored pixel stays white, so a black result
        // must come from the depth being refused and not from the data.
        frame.header().biBitCount = bits;
        EXPECT_EQ(ReadPixel(frame.descriptor, 0, 0, frame.pixels.data()), 0u) << bits;
    }
}

TEST(ReadPixel, AddressesRowsByTheDescriptorsStride)
{
    // 3 x 2 pixels of 24 bits: rows of 9 bytes padded to 12.
    for (uint16_t bits : {8, 16, 24, 32}) {
        FrameBuffer frame = SolidFrame(3, 2, bits, 0);
        // Each pixel gets its own grey, 0x10 at (0,0) up to 0x60 at (2,1). All are written before
        // any is read, so rows that overlapped through a wrong stride would show up as a wrong
        // grey.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                SetStoredPixel(frame, x, y, static_cast<uint32_t>(0x101010 * (1 + x + 3 * y)));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                const uint32_t grey = 0x10 * static_cast<uint32_t>(1 + x + 3 * y);
                // Five-bit channels keep the top five bits.
                const uint32_t channel = bits == 16 ? grey & 0xF8 : grey;
                EXPECT_EQ(ReadPixel(frame.descriptor, x, y, frame.pixels.data()), channel * 0x010101)
                    << bits << " bits at " << x << "," << y;
            }
    }
}

TEST(FrameBuffer, CreateDescribesPaddedBottomUpRows)
{
    const FrameBuffer frame = FrameBuffer::Create(321, 241, 24);
    ASSERT_TRUE(frame.HasPixels());
    EXPECT_EQ(frame.header().biWidth, 321);
    EXPECT_EQ(frame.header().biHeight, 241);
    EXPECT_EQ(frame.header().biBitCount, 24);
    EXPECT_EQ(frame.header().biCompression, 0u);
    // 321 pixels of three bytes make 963, padded to 964.
    EXPECT_EQ(frame.stride(), 964);
    EXPECT_EQ(frame.header().biSizeImage, 964u * 241u);
    EXPECT_EQ(frame.size, static_cast<int32_t>(964 * 241));
    EXPECT_GE(frame.pixels.capacity(), 964u * 241u);
}

TEST(PixelBuffer, FrameSizedBlocksAreRecycled)
{
    constexpr size_t kFrameBytes = 640 * 480 * 3;
    PixelBuffer first = PixelBuffer::Allocate(kFrameBytes);
    ASSERT_TRUE(first);
    // Kept only to compare addresses; the block goes back with the reset below and must not be
    // read through this pointer.
    const uint8_t* block = first.data();
    first.reset();
    EXPECT_FALSE(first);

    // The block comes back for a frame of the same size, and for a somewhat smaller one.
    PixelBuffer again = PixelBuffer::Allocate(kFrameBytes);
    EXPECT_EQ(again.data(), block);
    again.reset();
    PixelBuffer smaller = PixelBuffer::Allocate(kFrameBytes - 1000);
    EXPECT_EQ(smaller.data(), block);
    // The capacity is that of the recycled block, 921600 bytes, and not the 920600 asked for.
    EXPECT_EQ(smaller.capacity(), kFrameBytes);
}

TEST(PixelBuffer, MovesHandOverTheBlock)
{
    PixelBuffer a = PixelBuffer::Allocate(100);
    ASSERT_TRUE(a);
    uint8_t* block = a.data();
    PixelBuffer b = std::move(a);
    EXPECT_FALSE(a); // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
    EXPECT_EQ(b.data(), block);
    EXPECT_EQ(b.capacity(), 100u);
    PixelBuffer c;
    c = std::move(b);
    EXPECT_EQ(c.data(), block);
    // A request for no bytes gives an empty buffer, the same state as after a move or a reset.
    EXPECT_FALSE(PixelBuffer::Allocate(0));
}

TEST(FrameSizes, ByteCountsNeverWrapAndStayWithinTheFrameLimits)
{
    struct Case {
        const char* name;
        int64_t width;
        int64_t height;
        int64_t bits;
        std::optional<size_t> bytes;
    };
    // The limits on a side and on the total are separate: 8192 x 8192 has two permitted sides, yet
    // needs 201326592 bytes and is refused.
    const Case cases[] = {
        {"640x480 at 24 bits", 640, 480, 24, size_t{640 * 3 * 480}},
        {"rows padded to four bytes", 3, 2, 24, size_t{12 * 2}},
        {"4K at 32 bits", 3840, 2160, 32, size_t{3840 * 4 * 2160}},
        {"the largest side", 8192, 1, 24, size_t{8192 * 3}},
        {"a side too long", 8193, 1, 24, std::nullopt},
        {"over 64 MB", 8192, 8192, 24, std::nullopt},
        {"65000 x 65000, which wraps in 32 bits", 65000, 65000, 24, std::nullopt},
        {"empty", 0, 480, 24, std::nullopt},
        {"negative", -640, 480, 24, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameBytes(c.width, c.height, c.bits), c.bytes) << c.name;
        const FrameBuffer frame = FrameBuffer::Create(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height),
                                                      static_cast<uint16_t>(c.bits));
        EXPECT_EQ(frame.HasPixels(), c.bytes.has_value()) << c.name;
        if (frame.HasPixels()) {
            // At least, not exactly: a recycled block may be larger than the frame needs.
            EXPECT_GE(frame.pixels.capacity(), *c.bytes) << c.name;
        }
    }
}

TEST(FrameSizes, CheckedProductRefusesWhatDoesNotFit)
{
    EXPECT_EQ(CheckedProduct({65000, 65000, 3}), size_t{12675000000});
    EXPECT_EQ(CheckedProduct({INT64_MAX, INT64_MAX}), std::nullopt);
    EXPECT_EQ(CheckedProduct({1, -1}), std::nullopt);
    // With no factors the product is 1, the neutral start of a multiplication.
    EXPECT_EQ(CheckedProduct({}), size_t{1});
    // A header whose byte count does not fit its 32-bit field says 0, not a wrapped count.
    EXPECT_EQ(MakeBitmapHeader(65000, 65000, 24).biSizeImage, 0u);
    EXPECT_EQ(MakeBitmapHeader(641, 480, 24).biSizeImage, 1924u * 480u);
}
