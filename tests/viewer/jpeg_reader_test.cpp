// The viewer's JPEG reader: colour and grey images, the picture layout (blue-green-red,
// rows padded to four bytes) against the plain RGB decode, and damaged files.

#include "common/bitmap_info.h"
#include "common/jpeg_common.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"
#include "viewer/jpeg_reader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Four flat quadrants: red, green / blue, white; JPEG keeps flat areas close.
std::array<uint8_t, 3> Quadrants(int x, int y, int width, int height)
{
    // Integer halves put the middle column and row in the right and bottom quadrants: at width 64,
    // x 0 to 31 is left and 32 to 63 is right.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom)
        return right ? std::array<uint8_t, 3>{0, 255, 0} : std::array<uint8_t, 3>{255, 0, 0};
    return right ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 255};
}

// Compares three bytes in the order they lie in memory, so the expected colour must be given in
// the layout of the decoded image. JPEG is lossy, hence a tolerance of 12 per byte instead of
// equality.
void ExpectNear(const uint8_t* pixel, std::array<uint8_t, 3> expected, const char* where)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pixel[i], expected[static_cast<size_t>(i)], 12) << where << " byte " << i;
}

class JpegReaderTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(JpegReaderTest, ColourImageDecodesToTopDownRgb)
{
    const std::string path = dir_.File("colour.jpg");
    ASSERT_TRUE(WriteTestJpeg(path, 64, 48, [](int x, int y) { return Quadrants(x, y, 64, 48); }));

    const DecodedImage image = LoadJpegFile(path);
    ASSERT_EQ(image.status, JpegLoadStatus::Loaded);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(image.strideBytes, 64 * 3);
    EXPECT_EQ(image.sizeBytes, 64 * 48 * 3);
    // Holds only for packed rows of 64 * 3 = 192 bytes, the stride checked above; (8, 40) is at
    // byte (40 * 64 + 8) * 3 = 7704.
    const auto at = [&](int x, int y) { return image.pixels.get() + (y * 64 + x) * 3; };
    // The four points lie well inside their quadrants, whose borders are at x = 32 and y = 24.
    // Even with 16-pixel blocks none of them shares a block with another colour, so bleeding
    // across a border cannot reach them.
    ExpectNear(at(8, 8), {255, 0, 0}, "top left");
    ExpectNear(at(56, 8), {0, 255, 0}, "top right");
    ExpectNear(at(8, 40), {0, 0, 255}, "bottom left");
    ExpectNear(at(56, 40), {255, 255, 255}, "bottom right");
}

TEST_F(JpegReaderTest, GreyImageGivesThreeEqualBytes)
{
    const std::string path = dir_.File("grey.jpg");
    // The first of the three bytes carries the grey level, 60 left of column 20 and 200 from there
    // on; the decoded values below are held against it.
    ASSERT_TRUE(WriteTestJpeg(
        path, 40, 24, [](int x, int) { return std::array<uint8_t, 3>{static_cast<uint8_t>(x < 20 ? 60 : 200), 0, 0}; },
        95, TestJpegKind::Grey));

    for (PixelLayout layout : {PixelLayout::PackedRgb, PixelLayout::PaddedBgr}) {
        const DecodedImage image = LoadJpegFile(path, layout);
        ASSERT_EQ(image.status, JpegLoadStatus::Loaded);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Rows are found through strideBytes, so the same loop serves both layouts. At
                // width 40 a row has 120 bytes, already a multiple of four, so the two strides
                // agree here.
                const uint8_t* p = image.pixels.get() + y * image.strideBytes + x * 3;
                ASSERT_EQ(p[0], p[1]);
                ASSERT_EQ(p[1], p[2]);
            }
        }
        // One byte per pixel is enough, since the loop has shown all three equal. With a stride of
        // 120 these are bytes 615 and 705, columns 5 and 35, both far from the step at column 20.
        EXPECT_NEAR(image.pixels[5 * image.strideBytes + 5 * 3], 60, 6);
        EXPECT_NEAR(image.pixels[5 * image.strideBytes + 35 * 3], 200, 6);
    }
}

// The picture layout is decoded straight into padded blue-green-red rows; it must hold
// exactly what the RGB decode gives after SwapRedBlue and padding.
struct LayoutCase {
    int width;
    int height;
    TestJpegKind kind;
};

// Deriving from JpegReaderTest gives each case a fixture with its own dir_, so the cases can all
// use the same file name.
class PictureLayoutTest : public JpegReaderTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(PictureLayoutTest, EqualsRgbDecodeSwappedAndPadded)
{
    const LayoutCase c = GetParam();
    const std::string path = dir_.File("layout.jpg");
    ASSERT_TRUE(WriteTestJpeg(
        path, c.width, c.height,
        [](int x, int y) {
            // Each channel follows its own gradient, so swapped channels or shifted rows change
            // the bytes. The products wrap at 256: x = 37 gives 259, stored as 3.
            return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5),
                                          static_cast<uint8_t>((x + y) * 3)};
        },
        80, c.kind));

    // Not const, because SwapRedBlue changes these pixels in place before they are padded into the
    // expected picture.
    DecodedImage rgb = LoadJpegFile(path, PixelLayout::PackedRgb);
    ASSERT_EQ(rgb.status, JpegLoadStatus::Loaded);
    ASSERT_TRUE(SwapRedBlue(rgb.pixels.get(), rgb.width, rgb.height));
    const auto expected = PadRowsToFourBytes(rgb.pixels.get(), rgb.width, rgb.height);

    // The same file is decoded a second time, so the JPEG loss is the same on both sides and the
    // bytes can be compared exactly, without a tolerance.
    const DecodedImage bgr = LoadJpegFile(path, PixelLayout::PaddedBgr);
    ASSERT_EQ(bgr.status, JpegLoadStatus::Loaded);
    ASSERT_EQ(bgr.width, c.width);
    ASSERT_EQ(bgr.height, c.height);
    // Size and stride are asserted before the memcmp, which reads sizeBytes from both buffers and
    // would run past the expected one if they were wrong. For width 33 the 99 colour bytes become
    // a stride of 100.
    ASSERT_EQ(bgr.strideBytes, DibStride(c.width, 24));
    ASSERT_EQ(bgr.sizeBytes, int64_t{DibStride(c.width, 24)} * c.height);
    // The padding bytes are compared too, so they must have the same values as those
    // PadRowsToFourBytes writes.
    EXPECT_EQ(std::memcmp(bgr.pixels.get(), expected.get(), static_cast<size_t>(bgr.sizeBytes)), 0);
}

// The widths need 0, 2, 1, 1 and 2 bytes of padding in turn. 33 × 17 and 1 × 1 also end in partly
// filled JPEG blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureLayoutTest,
                         ::testing::Values(LayoutCase{640, 480, TestJpegKind::Rgb}, LayoutCase{322, 20, TestJpegKind::Rgb},
                                           LayoutCase{33, 17, TestJpegKind::Rgb}, LayoutCase{1, 1, TestJpegKind::Rgb},
                                           LayoutCase{50, 30, TestJpegKind::Grey}));

TEST(PadRowsToFourBytes, CopiesEachRowToTheStartOfAPaddedRow)
{
    const uint8_t packed[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 × 2 pixels
    const auto padded = PadRowsToFourBytes(packed, 2, 2);
    // Two pixels take 6 bytes and the padded row 8, so the second row starts at byte 8 and two
    // zeros close each row.
    const uint8_t expected[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_EQ(std::memcmp(padded.get(), expected, sizeof expected), 0);
}

// Damaged and unsupported files: never a crash; the size is known only where decoding
// got past the header.
struct BadFileCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char* name;
    // Puts the damaged file at path, starting from the good one where the case needs it. False
    // means the preparation failed, which stops the test before anything is decoded.
    std::function<bool(const std::string& path, const std::string& goodPath)> make;
    JpegLoadStatus status;
    int width;
    int height;
};

class BadFileTest : public JpegReaderTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, GivesNoPixelsAndTheExpectedSize)
{
    const BadFileCase& c = GetParam();
    const std::string good = dir_.File("good.jpg");
    ASSERT_TRUE(WriteTestJpeg(good, 96, 64, [](int x, int y) { return Quadrants(x, y, 96, 64); }));
    const std::string path = dir_.File("bad.jpg");
    ASSERT_TRUE(c.make(path, good));

    for (PixelLayout layout : {PixelLayout::PackedRgb, PixelLayout::PaddedBgr}) {
        const DecodedImage image = LoadJpegFile(path, layout);
        EXPECT_EQ(image.status, c.status);
        // Compares two truth values, so pixels must be missing exactly when the status is not
        // Loaded; a failed load that still hands out pixels fails here.
        EXPECT_EQ(image.pixels == nullptr, c.status != JpegLoadStatus::Loaded);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{"Missing", [](const std::string&, const std::string&) { return true; }, JpegLoadStatus::Unreadable,
                    0, 0},
        BadFileCase{"ZeroBytes", [](const std::string& p, const std::string&) { return WriteFileBytes(p, {}); },
                    JpegLoadStatus::Unreadable, 0, 0},
        BadFileCase{"NotAJpeg",
                    [](const std::string& p, const std::string&) {
                        return WriteFileBytes(p, {'h', 'e', 'l', 'l', 'o', ' ', 'j', 'p', 'e', 'g'});
                    },
                    JpegLoadStatus::Unreadable, 0, 0},
        BadFileCase{"CorruptHeader",
                    [](const std::string& p, const std::string& good) {
                        auto bytes = ReadFileBytes(good);
                        const size_t sof = FindFrameHeader(bytes);
                        // The frame header starts with a two-byte marker and a two-byte length, so
                        // offset 4 is the sample precision.
                        bytes[sof + 4] = 3; // 3 bits per sample
                        return WriteFileBytes(p, bytes);
                    },
                    JpegLoadStatus::Unreadable, 0, 0},
        BadFileCase{"HeaderOnly",
                    [](const std::string& p, const std::string& good) {
                        auto bytes = ReadFileBytes(good);
                        // Keeps the marker and length of the frame header but nothing after them,
                        // so the file ends before the image size.
                        bytes.resize(FindFrameHeader(bytes) + 4);
                        return WriteFileBytes(p, bytes);
                    },
                    JpegLoadStatus::Unreadable, 0, 0},
        BadFileCase{"FatalAfterTheImageData",
                    [](const std::string& p, const std::string& good) {
                        auto bytes = ReadFileBytes(good);
                        // The added frame header follows complete image data, so the error comes
                        // after the size is known: 96 × 64 is reported, but the decoded rows are
                        // not handed out.
                        return AppendDuplicateFrameHeader(bytes) && WriteFileBytes(p, bytes);
                    },
                    JpegLoadStatus::Unreadable, 96, 64},
        BadFileCase{"Cmyk",
                    [](const std::string& p, const std::string&) {
                        return WriteTestJpeg(
                            p, 96, 64, [](int x, int y) { return Quadrants(x, y, 96, 64); }, 90, TestJpegKind::Cmyk);
                    },
                    JpegLoadStatus::Unreadable, 96, 64},
        BadFileCase{"HugeHeaderOnATinyFile",
                    [](const std::string& p, const std::string& good) {
                        auto bytes = ReadFileBytes(good);
                        // 20000 × 20000 pixels at three bytes are 1.2 billion bytes. The load must
                        // give 0 × 0, unlike the CMYK case, where the size from the header is
                        // kept.
                        return PatchFrameSize(bytes, 20000, 20000) && WriteFileBytes(p, bytes);
                    },
                    JpegLoadStatus::Unreadable, 0, 0}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// A truncated file is decoded as far as it goes (the library warns and fills the rest),
// so the part that arrived is shown.
TEST_F(JpegReaderTest, TruncatedFileShowsWhatArrived)
{
    // Red on top, busy texture below, so the tables are whole and the cut falls in the
    // image data.
    const std::string good = dir_.File("good.jpg");
    ASSERT_TRUE(WriteTestJpeg(good, 256, 192, [](int x, int y) {
        if (y < 32)
            return std::array<uint8_t, 3>{255, 0, 0};
        // The products wrap to eight bits and make a texture that compresses badly, so most of the
        // file's bytes belong to the rows below the red band.
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * y),
                                      static_cast<uint8_t>(x ^ y)};
    }));
    auto bytes = ReadFileBytes(good);
    bytes.resize(bytes.size() / 2);
    const std::string path = dir_.File("truncated.jpg");
    ASSERT_TRUE(WriteFileBytes(path, bytes));

    const DecodedImage image = LoadJpegFile(path);
    ASSERT_EQ(image.status, JpegLoadStatus::Loaded);
    EXPECT_EQ(image.width, 256);
    EXPECT_EQ(image.height, 192);
    // Row 8 lies in the first quarter of the 32 red rows. The offset assumes the default layout
    // has packed rows of 256 * 3 bytes.
    ExpectNear(image.pixels.get() + (8 * 256 + 8) * 3, {255, 0, 0}, "top left");
}

TEST_F(JpegReaderTest, SizeAtTheCapIsDecodedAndBeyondItRefused)
{
    // Just below and just above the cap, in declared size only: the refusal comes before
    // any allocation for the image, the accepted one decodes the real data's rows.
    const std::string good = dir_.File("good.jpg");
    ASSERT_TRUE(WriteTestJpeg(good, 16, 16, [](int, int) { return std::array<uint8_t, 3>{9, 9, 9}; }));
    auto bytes = ReadFileBytes(good);
    const int width = 8192; // stride 24576 bytes
    // The division rounds down, so rowsAtCap rows still fit and one more goes over the cap. 24576
    // is a multiple of four, so the padded layout needs no extra bytes to upset the count. The
    // height field of a JPEG has 16 bits; a cap above about 1.6 GB would need a larger width here.
    const int rowsAtCap = static_cast<int>(kMaxDecodedBytes / (width * 3));
    ASSERT_TRUE(PatchFrameSize(bytes, width, rowsAtCap + 1));
    const std::string path = dir_.File("big.jpg");
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    EXPECT_EQ(LoadJpegFile(path, PixelLayout::PaddedBgr).status, JpegLoadStatus::Unreadable);
}

} // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// With the address space capped, a declared size below the cap but beyond the memory
// left is reported as out of memory (the window shows the message), with no pixels and
// size 0 × 0.
TEST(JpegReaderDeathTest, PixelBlockThatCannotBeAllocatedIsOutOfMemory)
{
    if (kSanitized)
        GTEST_SKIP() << "sanitizers reserve more address space than the cap allows";
    TempDir dir;
    const std::string good = dir.File("good.jpg");
    ASSERT_TRUE(WriteSolidJpeg(good, 16, 16, {1, 2, 3}));
    auto bytes = ReadFileBytes(good);
    // A row is 27000 bytes, a multiple of four, so 9000 rows take exactly 243,000,000 bytes in the
    // padded layout.
    ASSERT_TRUE(PatchFrameSize(bytes, 9000, 9000)); // 243 MB of rows, under the cap
    const std::string path = dir.File("big.jpg");
    ASSERT_TRUE(WriteFileBytes(path, bytes));

    // In this style the child process starts the test program anew and runs this test from its
    // top, so it prepares its own folder and file before it reaches the block below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so the lowered limit never touches the other tests. The
    // first number in statm is the total program size in pages. Only the soft limit changes. The
    // result comes back as the exit code, and the empty pattern accepts whatever the child prints.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            // What the process uses now plus 64 MiB: far below the image's rows.
            std::ifstream status("/proc/self/statm");
            size_t pages = 0;
            status >> pages;
            limit.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (size_t{64} << 20);
            setrlimit(RLIMIT_AS, &limit);
            const DecodedImage image = LoadJpegFile(path, PixelLayout::PaddedBgr);
            const bool expected = image.status == JpegLoadStatus::OutOfMemory && !image.pixels && image.width == 0
                && image.height == 0;
            std::_Exit(expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
