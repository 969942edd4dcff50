// The JPEG writer: what a saved frame decodes to in every depth, that reading the frame's
// rows directly gives the very bytes of the plain packed-RGB sequence, and its failures.

#include "common/jpeg_common.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/workers/station_display.h"
#include "support/decoded_jpeg.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace {

// A frame whose pixels vary smoothly (so JPEG keeps them close) with distinct red,
// green and blue regions, and whose row padding is random.
FrameBuffer PatternFrame(int width, int height, uint16_t bitCount, unsigned seed = 1)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, bitCount);
    std::mt19937 random(seed);
    // Fills the whole buffer, padding included, from a seeded generator. The loop below overwrites
    // only the colour bytes, so the padding stays random, yet two calls with the same arguments
    // give identical frames, which the tests that build a frame twice rely on.
    for (uint32_t i = 0; i < frame.header().biSizeImage; ++i)
        frame.pixels.data()[i] = static_cast<uint8_t>(random());
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.stride();
        for (int x = 0; x < width; ++x) {
            const int red = x < width / 2 ? 230 : 20;
            // Rises from 40 in stored row 0 to 200 in the last; with 48 rows, row 47 gives 40 +
            // 160 * 47 / 47 = 200. The max keeps a one-row frame from dividing by zero.
            const int green = 40 + 160 * y / std::max(1, height - 1);
            const int blue = x < width / 2 ? 30 : 210;
            switch (bitCount) {
            case 8:
                row[x] = static_cast<uint8_t>((red + green + blue) / 3);
                break;
            case 16: {
                // Five bits per colour with red highest. Red 230, green 40 and blue 30 become 28,
                // 5 and 3, so the word is 0x70A3, stored low byte first as A3 70.
                const unsigned word = (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
                row[2 * x] = static_cast<uint8_t>(word);
                row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
                break;
            }
            default: {
                uint8_t* p = row + static_cast<size_t>(x) * (bitCount / 8);
                p[0] = static_cast<uint8_t>(blue);
                p[1] = static_cast<uint8_t>(green);
                p[2] = static_cast<uint8_t>(red); // a 32-bit pixel's fourth byte stays random
                break;
            }
            }
        }
    }
    return frame;
}

// Noise in every byte, padding included. It suits comparisons of two encodings of the same frame;
// a lossy decode would not stay close to such pixels, which is what PatternFrame is for.
FrameBuffer RandomFrame(int width, int height, uint16_t bitCount, unsigned seed)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, bitCount);
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < frame.header().biSizeImage; ++i)
        frame.pixels.data()[i] = static_cast<uint8_t>(random());
    return frame;
}

// The frame as the encoder's plain input: packed 24-bit pixels in stored order, red and
// blue exchanged, rows reversed so that row 0 is the top.
std::vector<uint8_t> PlainRgb(const FrameBuffer& frame)
{
    const int w = frame.header().biWidth;
    const int h = frame.header().biHeight;
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = &buffer[static_cast<size_t>(y) * w * 3];
        // Rows of 24 bits already hold the wanted bytes, so only w * 3 of them are copied and the
        // padding is left behind. The other depths go through ReadPixel, whose value carries blue
        // in the low byte, giving the same blue, green, red order.
        if (frame.header().biBitCount == 24) {
            std::memcpy(out, frame.pixels.data() + static_cast<size_t>(y) * frame.stride(), static_cast<size_t>(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const uint32_t v = ReadPixel(frame.descriptor, x, y, frame.pixels.data());
            out[3 * x] = static_cast<uint8_t>(v);
            out[3 * x + 1] = static_cast<uint8_t>(v >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        }
    }
    // Runs on the packed buffer, where both branches above have left the same byte order, so one
    // exchange serves every depth.
    SwapRedBlue(buffer.data(), w, h);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    // Exchanges row i with row h - 1 - i. With 23 rows, i runs from 0 to 10, the last exchange is
    // of rows 10 and 12, and row 11 is left alone. A single row needs no exchange.
    for (int i = 0; i < h / 2; ++i) // the middle row of an odd height stays
        std::swap_ranges(&buffer[i * rowBytes], &buffer[(i + 1) * rowBytes], &buffer[(h - 1 - i) * rowBytes]);
    return buffer;
}

bool FileExists(const std::string& path)
{
    // stat follows symbolic links and accepts any kind of entry, so a folder or device counts as
    // existing and a dangling link does not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The framework builds a new fixture for each test, so dir_ and display_ start afresh each time.
// Within one test the folder is shared, and files written under the same name replace each other.
class JpegWriterTest : public ::testing::Test {
protected:
    TempDir dir_;
    NullStationDisplay display_;
};

TEST_F(JpegWriterTest, SavedFrameDecodesCloseToItsPixelsInEveryDepth)
{
    for (const uint16_t bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        CameraView view(0, display_);
        FrameBuffer frame = PatternFrame(64, 48, bits);
        // The same seed gives the same pixels. The view takes over the first frame by move, so
        // this second one is what the decoded file is compared with.
        FrameBuffer copy = PatternFrame(64, 48, bits);
        view.SetImage(std::move(frame), false);
        const std::string path = dir_.File("depth" + std::to_string(bits) + ".jpg");
        const std::optional<SavedFile> saved = view.SaveNewJpeg([&](int) { return path; }, 95);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->path, path);
        EXPECT_EQ(saved->sizeBytes, static_cast<int64_t>(std::filesystem::file_size(path)));

        const DecodedJpeg decoded = DecodeJpegFile(path);
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.width, 64);
        ASSERT_EQ(decoded.height, 48);
        EXPECT_EQ(decoded.components, 3);
        int64_t errorSum = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // The decoded picture counts rows from the top while the frame stores the bottom
                // row first, so decoded row 0 is compared with stored row 47.
                const uint32_t expected = ReadPixel(copy.descriptor, x, 47 - y, copy.pixels.data());
                const uint32_t got = decoded.Pixel(x, y);
                for (int shift : {0, 8, 16})
                    errorSum += std::abs(static_cast<int>((expected >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF));
            }
        // The mean difference per colour sample. There are 64 * 48 * 3 = 9216 samples, so the
        // summed error has to stay below 36864.
        EXPECT_LT(static_cast<double>(errorSum) / (64 * 48 * 3), 4.0);
        // Away from the colour edge, each side keeps its colour: red left, blue right
        // (8-bit frames are grey).
        if (bits != 8) {
            // Columns 8 and 56 lie well inside the halves that meet at column 32, so the blurring
            // of colour at the edge does not reach them. The pattern has red 230 on the left and
            // blue 210 on the right.
            EXPECT_GT((decoded.Pixel(8, 24) >> 16) & 0xFF, 150u);
            EXPECT_GT(decoded.Pixel(56, 24) & 0xFF, 150u);
        }
    }
}

TEST_F(JpegWriterTest, FrameRowsGiveTheBytesOfThePlainRgbSequence)
{
    struct Case {
        int width, height;
        uint16_t bits;
        int quality;
    };
    // The sizes include odd widths and heights, which leave partly filled blocks at the edges, a
    // single pixel, and rows with padding: 322 pixels of 24 bits use 966 of 968 bytes. Each depth
    // occurs at least once.
    const Case cases[] = {{37, 23, 24, 75}, {37, 23, 32, 75}, {37, 23, 16, 75}, {37, 23, 8, 75},
                          {322, 17, 24, 90}, {1, 1, 24, 50}, {160, 120, 32, 30}, {33, 2, 16, 100}};
    unsigned seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << " bits q" << c.quality);
        const FrameBuffer frame = RandomFrame(c.width, c.height, c.bits, ++seed);
        const std::vector<uint8_t> rgb = PlainRgb(frame);
        ASSERT_TRUE(WriteJpegFile(dir_.File("plain.jpg"), rgb.data(), c.width, c.height, c.quality));
        ASSERT_TRUE(WriteFrameJpeg(dir_.File("frame.jpg"), frame, c.quality));
        const std::vector<uint8_t> plain = ReadFileBytes(dir_.File("plain.jpg"));
        // Two empty results would also compare equal, so the reference has to hold a plausible
        // file before the comparison means anything.
        EXPECT_GT(plain.size(), 100u);
        EXPECT_EQ(ReadFileBytes(dir_.File("frame.jpg")), plain);
    }
}

TEST_F(JpegWriterTest, BottomStoredRowIsEncodedLastWithRedFirst)
{
    // Stored rows (bottom) B0 B1, (top) T0 T1; grey levels survive the 2 x 2 chroma.
    FrameBuffer frame = FrameBuffer::Create(2, 2, 24);
    // Equal blue, green and red make each pixel grey, so this half of the test checks only the row
    // and column order; the red frame further down checks the colour order.
    const uint8_t bottom[] = {20, 20, 20, 70, 70, 70};
    const uint8_t top[] = {170, 170, 170, 240, 240, 240};
    std::memcpy(frame.pixels.data(), bottom, sizeof bottom);
    // The second stored row begins one stride into the buffer, not after the 6 bytes of its
    // pixels.
    std::memcpy(frame.pixels.data() + frame.stride(), top, sizeof top);
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("rows.jpg"), frame, 100));
    const DecodedJpeg decoded = DecodeJpegFile(dir_.File("rows.jpg"));
    ASSERT_TRUE(decoded.ok);
    // Read left to right from the top, so the upper stored row comes first: i = 2 is pixel (0, 1),
    // the bottom left, with level 20. The tolerance of 3 allows for JPEG loss.
    const int expectedTopDown[] = {170, 240, 20, 70};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(static_cast<int>(decoded.Pixel(i % 2, i / 2) & 0xFF), expectedTopDown[i], 3) << i;

    // Stored blue, green, red bytes (0, 0, 255) are red in the file.
    FrameBuffer red = FrameBuffer::Create(8, 8, 24);
    // Index i maps to row i / 8 and column i % 8; i = 11 is row 1, column 3, at byte stride + 9.
    // One colour over the whole frame leaves the reduced chroma nothing to mix.
    for (int i = 0; i < 8 * 8; ++i) {
        uint8_t* p = red.pixels.data() + (i / 8) * red.stride() + (i % 8) * 3;
        p[0] = 0, p[1] = 0, p[2] = 255;
    }
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("red.jpg"), red, 100));
    const DecodedJpeg redDecoded = DecodeJpegFile(dir_.File("red.jpg"));
    ASSERT_TRUE(redDecoded.ok);
    EXPECT_GE((redDecoded.Pixel(3, 3) >> 16) & 0xFF, 250u);
    // The low 16 bits hold green above blue and are compared as one number, so green can be at
    // most 5.
    EXPECT_LE(redDecoded.Pixel(3, 3) & 0xFFFF, 0x0505u);
}

TEST_F(JpegWriterTest, RowPaddingNeverReachesTheEncoder)
{
    // 322 pixels of 24 bits: a stride of 968 bytes, two of them padding.
    FrameBuffer a = PatternFrame(322, 9, 24, 1);
    FrameBuffer b = PatternFrame(322, 9, 24, 1);
    // The offsets 966 and 967 below are written out for this stride. In the last row they are
    // bytes 8710 and 8711, the end of the 9 * 968 = 8712 bytes of rows.
    ASSERT_EQ(a.stride(), 968);
    for (int y = 0; y < 9; ++y) {
        // The frames are equal up to here and now differ only in padding, at opposite extremes, so
        // a padding byte taken for a pixel would show as a difference between the files.
        a.pixels.data()[y * 968 + 966] = 0x00, a.pixels.data()[y * 968 + 967] = 0x00;
        b.pixels.data()[y * 968 + 966] = 0xFF, b.pixels.data()[y * 968 + 967] = 0xFF;
    }
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("a.jpg"), a, 75));
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("b.jpg"), b, 75));
    EXPECT_EQ(ReadFileBytes(dir_.File("a.jpg")), ReadFileBytes(dir_.File("b.jpg")));
}

TEST_F(JpegWriterTest, SixteenBitWhiteIsEncodedFrom248)
{
    FrameBuffer frame = FrameBuffer::Create(16, 16, 16);
    for (int i = 0; i < 16 * 16; ++i) {
        // The word 0x7FFF has all fifteen colour bits set. Each colour is 31, and 31 << 3 = 248,
        // so the low three bits stay zero instead of being stretched to 255.
        frame.pixels.data()[2 * i] = 0xFF;
        frame.pixels.data()[2 * i + 1] = 0x7F;
    }
    // A single grey level makes row order and colour order irrelevant, leaving the widening of
    // five bits to eight as the only thing compared.
    const std::vector<uint8_t> rgb248(16 * 16 * 3, 248);
    ASSERT_TRUE(WriteJpegFile(dir_.File("plain.jpg"), rgb248.data(), 16, 16, 75));
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("frame.jpg"), frame, 75));
    EXPECT_EQ(ReadFileBytes(dir_.File("frame.jpg")), ReadFileBytes(dir_.File("plain.jpg")));
    const DecodedJpeg decoded = DecodeJpegFile(dir_.File("frame.jpg"));
    ASSERT_TRUE(decoded.ok);
    EXPECT_NEAR(static_cast<int>(decoded.Pixel(5, 5) & 0xFF), 248, 1);
}

TEST_F(JpegWriterTest, QualityOutsideTheRangeIsClampedByTheLibrary)
{
    const FrameBuffer frame = PatternFrame(40, 30, 24);
    struct Case {
        int given, clamped;
    };
    // Each pair encodes one frame at the given quality and at the limit it should fall back to.
    // Equal bytes show that both used the same tables: 0 and -5 act as 1, and 150 as 100.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{150, 100}}) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(WriteFrameJpeg(dir_.File("given.jpg"), frame, c.given));
        ASSERT_TRUE(WriteFrameJpeg(dir_.File("clamped.jpg"), frame, c.clamped));
        EXPECT_EQ(ReadFileBytes(dir_.File("given.jpg")), ReadFileBytes(dir_.File("clamped.jpg")));
    }
}

TEST_F(JpegWriterTest, FramesItCannotReadWriteNothing)
{
    // This view has had no image set, so both ways of saving must report failure and create
    // nothing.
    CameraView empty(0, display_);
    EXPECT_FALSE(empty.SaveNewJpeg([&](int) { return dir_.File("none.jpg"); }, 75));
    EXPECT_FALSE(empty.SaveJpegReplacing(dir_.File("none.jpg"), 75));
    EXPECT_FALSE(FileExists(dir_.File("none.jpg")));

    FrameBuffer compressed = PatternFrame(8, 8, 24);
    compressed.header().biCompression = 1;
    FrameBuffer shortBuffer = PatternFrame(8, 8, 24);
    // Eight rows of 24 bytes need 192 bytes; a size of 191 is one short, the smallest shortage
    // there can be.
    shortBuffer.size = 8 * 24 - 1;
    FrameBuffer oddDepth = PatternFrame(8, 8, 24);
    oddDepth.header().biBitCount = 12;
    FrameBuffer tooTall = PatternFrame(8, 8, 24);
    // The header now asks for nine rows, 216 bytes, while the buffer still has the 192 of eight.
    tooTall.header().biHeight = 9;
    for (const FrameBuffer* frame : {&compressed, &shortBuffer, &oddDepth, &tooTall}) {
        EXPECT_FALSE(WriteFrameJpeg(dir_.File("bad.jpg"), *frame, 75));
        EXPECT_FALSE(WriteNewFrameJpeg([&](int) { return dir_.File("bad.jpg"); }, *frame, 75));
        EXPECT_FALSE(ReplaceWithFrameJpeg(dir_.File("bad.jpg"), *frame, 75));
        // A refused frame leaves no file behind by any of the three writers, unlike an error
        // raised by the library once the output is open.
        EXPECT_FALSE(FileExists(dir_.File("bad.jpg")));
    }

    // Real pixel data, so the two calls that use it can fail only because of their zero width or
    // height.
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(WriteJpegFile(dir_.File("null.jpg"), nullptr, 1, 1, 75));
    EXPECT_FALSE(WriteJpegFile(dir_.File("zero.jpg"), pixel, 0, 1, 75));
    EXPECT_FALSE(WriteJpegFile(dir_.File("zero.jpg"), pixel, 1, 0, 75));
    EXPECT_FALSE(FileExists(dir_.File("null.jpg")));
    EXPECT_FALSE(FileExists(dir_.File("zero.jpg")));
}

TEST_F(JpegWriterTest, FileThatCannotBeCreatedFailsWithoutAFile)
{
    const FrameBuffer frame = PatternFrame(8, 8, 24);
    const std::string path = dir_.File("missing/folder/image.jpg");
    EXPECT_FALSE(WriteFrameJpeg(path, frame, 75));
    EXPECT_FALSE(WriteNewFrameJpeg([&](int) { return path; }, frame, 75));
    EXPECT_FALSE(ReplaceWithFrameJpeg(path, frame, 75));
    const std::vector<uint8_t> rgb(8 * 8 * 3, 0);
    EXPECT_FALSE(WriteJpegFile(path, rgb.data(), 8, 8, 75));
    // The writers must not create the missing parent folders; a failed save leaves the tree as it
    // was.
    EXPECT_FALSE(FileExists(dir_.File("missing")));
}

TEST_F(JpegWriterTest, LibraryErrorsFailAndLeaveThePartialFile)
{
    // Wider than any JPEG may be: the library refuses at the start of compression.
    const int tooWide = 70000;
    // The buffer really holds the 210000 bytes of the row, so the width itself is the reason for
    // the failure.
    const std::vector<uint8_t> row(static_cast<size_t>(tooWide) * 3, 128);
    EXPECT_FALSE(WriteJpegFile(dir_.File("wide.jpg"), row.data(), tooWide, 1, 75));
    EXPECT_TRUE(FileExists(dir_.File("wide.jpg")));

    // A device that is always full: the write error surfaces as a library error.
    if (FileExists("/dev/full")) {
        const FrameBuffer frame = PatternFrame(64, 64, 24);
        // Opening the device succeeds and writing to it fails for lack of space, so this reaches
        // the write path that a missing folder never gets to.
        EXPECT_FALSE(WriteFrameJpeg("/dev/full", frame, 75));
    }
}

TEST_F(JpegWriterTest, ReplacingWritesTheSameImageAndLeavesNoTemporaryFile)
{
    const std::string path = dir_.File("Cam1A.jpg");
    const FrameBuffer large = PatternFrame(200, 150, 24, 3);
    const FrameBuffer small = PatternFrame(20, 10, 24, 4);
    ASSERT_TRUE(ReplaceWithFrameJpeg(path, large, 75));
    ASSERT_TRUE(::chmod(path.c_str(), 0640) == 0);
    // The second image is much smaller than the first, so leftover bytes of the old file would
    // show up in the content and size checks below.
    ASSERT_TRUE(ReplaceWithFrameJpeg(path, small, 75));

    ASSERT_TRUE(WriteFrameJpeg(dir_.File("direct.jpg"), small, 75));
    const std::vector<uint8_t> direct = ReadFileBytes(dir_.File("direct.jpg"));
    EXPECT_EQ(ReadFileBytes(path), direct);
    EXPECT_EQ(static_cast<size_t>(std::filesystem::file_size(path)), direct.size());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits together with the set-id and sticky bits. The 0640 given
    // to the first file has to carry over to its replacement.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before the exact
    // list is compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Cam1A.jpg", "direct.jpg"}));
}

TEST_F(JpegWriterTest, ReplacingAFolderFailsAndCleansUp)
{
    const std::string path = dir_.File("taken.jpg");
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_FALSE(ReplaceWithFrameJpeg(path, PatternFrame(8, 8, 24), 75));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The one entry left is the folder itself, so the failed replacement has removed its temporary
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(JpegWriterTest, LinkedStaticFileIsReplacedAtItsTargetAndStaysLinked)
{
    const std::string web = dir_.File("web");
    const std::string cameras = dir_.File("cameras");
    std::filesystem::create_directories(web + "/img");
    std::filesystem::create_directory(cameras);
    const FrameBuffer frame = PatternFrame(40, 30, 24, 5);
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("direct.jpg"), frame, 75));
    const std::vector<uint8_t> direct = ReadFileBytes(dir_.File("direct.jpg"));

    struct Case {
        const char* name;
        std::string linkTarget;  // as stored in the link
        std::string targetPath;  // where the image must land
        bool targetExists;
    };
    // A relative target is resolved from the folder of the link, so ../web/img/cam.jpg seen from
    // cameras is the same file as the absolute path. The third case reaches that file through
    // second.jpg.
    const Case cases[] = {
        {"absolute link", web + "/img/cam.jpg", web + "/img/cam.jpg", true},
        {"relative link", "../web/img/cam.jpg", web + "/img/cam.jpg", true},
        {"link to a link", cameras + "/second.jpg", web + "/img/cam.jpg", true},
        {"dangling link", web + "/img/new.jpg", web + "/img/new.jpg", false},
    };
    std::filesystem::create_symlink(web + "/img/cam.jpg", cameras + "/second.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = cameras + "/Cam1A.jpg";
        // Removing a symbolic link removes the link and not what it points to, so the target needs
        // a removal of its own. Neither call minds a missing file, as on the first round.
        std::filesystem::remove(link);
        std::filesystem::remove(c.targetPath);
        if (c.targetExists) {
            std::ofstream(c.targetPath) << "old image";
            ::chmod(c.targetPath.c_str(), 0644);
        }
        std::filesystem::create_symlink(c.linkTarget, link);

        ASSERT_TRUE(ReplaceWithFrameJpeg(link, frame, 75));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.linkTarget);
        EXPECT_FALSE(std::filesystem::is_symlink(c.targetPath));
        EXPECT_EQ(ReadFileBytes(c.targetPath), direct);
        EXPECT_EQ(ReadFileBytes(link), direct);
        // A temporary file could be left beside the link or beside its target, so both folders are
        // searched for names that begin with a dot.
        for (const std::string& folder : {web + "/img", cameras})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left: " << entry.path();
    }
    // cam.jpg was last replaced by the third case, since the fourth writes new.jpg. Its mode is
    // still the 0644 set before the replacement.
    struct stat st {};
    ASSERT_EQ(::stat((web + "/img/cam.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Replaces path as a writer without the right to add files to a folder whose mode is
// 0755 and owned by another user: the superuser drops to an unprivileged user in a child
// process; anyone else meets a folder of mode 0555 of its own.
bool ReplaceWithoutFolderWrite(const std::string& folder, const std::string& path, const FrameBuffer& frame)
{
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        // The folder is opened up again right after this call, so later steps can add files to it
        // and the test folder can be cleared.
        const bool replaced = ReplaceWithFrameJpeg(path, frame, 75);
        ::chmod(folder.c_str(), 0755);
        return replaced;
    }
    // Giving up superuser rights cannot be undone, so it happens in a child. The child leaves
    // through _exit, which skips the destructors and exit handlers it shares with the test, such
    // as the one for the temporary folder.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(ReplaceWithFrameJpeg(path, frame, 75) ? 0 : 1);
    }
    int status = 0;
    // True only if the child was collected, ended normally and returned 0. A failed change of user
    // (2), a failed save (1) and death by a signal all count as not replaced.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(JpegWriterTest, StaticFileInAFolderThatTakesNoNewFileIsRewrittenInPlace)
{
    const std::string folder = dir_.File("locked");
    std::filesystem::create_directory(folder);
    // The unprivileged child must be able to pass through the outer folder to reach the locked
    // one.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    const std::string path = folder + "/Cam1A.jpg";
    std::ofstream(path) << "old image";
    // The file is writable by everyone although its folder is not, which leaves rewriting in place
    // as the one way to save.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const FrameBuffer frame = PatternFrame(40, 30, 24, 6);
    ASSERT_TRUE(WriteFrameJpeg(dir_.File("direct.jpg"), frame, 75));

    EXPECT_TRUE(ReplaceWithoutFolderWrite(folder, path, frame));
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(dir_.File("direct.jpg")));

    // No file to rewrite: nothing is written.
    EXPECT_FALSE(ReplaceWithoutFolderWrite(folder, folder + "/Cam1B.jpg", frame));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    // A fifo under the name is no image to rewrite: the saver neither waits for a reader
    // nor writes into it.
    const std::string fifo = folder + "/Cam1C.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // The mode given to mkfifo is reduced by the umask, so it is set again; otherwise the save
    // could fail for lack of permission and not because of the kind of file.
    ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
    EXPECT_FALSE(ReplaceWithoutFolderWrite(folder, fifo, frame));
}

} // namespace
