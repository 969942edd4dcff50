// The check a device's samples pass before anything decodes or copies them, the frame
// decoder on pictures that claim another size, and the report of what was dropped.
#include "ostrevo/capture/samples/sample_check.h"

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/device/gst_setup.h"
#include "ostrevo/capture/samples/dropped_pictures.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Every test here reads the check's answer the same way round: an empty optional means the picture
// is used, a string is the reason it was dropped. That is why the tables compare the negated
// answer with their used column.
class SampleCheckTest : public ::testing::Test {
protected:
    // Caps, buffers and samples need GStreamer initialised first. A fatal failure in SetUp keeps
    // gtest from running the test body, so no test goes on without it.
    void SetUp() override { ASSERT_TRUE(EnsureGstInitialized()); }

    // A colour picture as a camera sends it.
    std::vector<uint8_t> Picture(int width, int height, const TestJpegForm& form = {},
                                 TestJpegKind kind = TestJpegKind::Rgb)
    {
        // Each picture is written to the same path and read back into memory before the call
        // returns, so a later call can replace the file without touching bytes handed out earlier.
        const std::string path = dir_.File("picture.jpg");
        const bool written = WriteTestJpeg(
            path, width, height,
            [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 4), uint8_t(y * 4), 90}; }, form, kind);
        // A failed write gives an empty vector, which is never a valid picture; the first test
        // asserts on this before it builds its variants from the bytes.
        return written ? ReadFileBytes(path) : std::vector<uint8_t>{};
    }

    std::optional<std::string> CheckJpeg(SampleCheck& check, const std::vector<uint8_t>& bytes,
                                         std::optional<PictureSize> capsSize)
    {
        return check.CheckJpeg(bytes.data(), bytes.size(), capsSize);
    }

    TempDir dir_;
};

// Wraps bytes and caps as a sample that owns all it needs. The buffer holds a copy of the bytes,
// and the sample takes its own references to buffer and caps, so the caller's vector may be a
// temporary and the local buffer reference has to be given back here.
GstSamplePtr SampleOf(const char* capsText, const std::vector<uint8_t>& bytes)
{
    GstCapsPtr caps(gst_caps_from_string(capsText));
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GstSamplePtr sample(gst_sample_new(buffer, caps.get(), nullptr, nullptr));
    gst_buffer_unref(buffer);
    return sample;
}

} // namespace

// Each case runs twice: once with the size given by the caps, once with the size learned from a
// first good picture. Both ways must reach the same verdict.
TEST_F(SampleCheckTest, AJpegIsUsedOnlyWhenWholeSoundAndOfItsStreamsSize)
{
    const std::vector<uint8_t> good = Picture(64, 48);
    ASSERT_FALSE(good.empty());
    // Rewrites the size in the header of a copy and leaves the compressed data as it was, so the
    // header claims one size while the data still encodes 64x48.
    const auto patched = [&](int width, int height) {
        std::vector<uint8_t> bytes = good;
        PatchFrameSize(bytes, width, height);
        return bytes;
    };
    const auto changed = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // Offset of the frame header's marker. Two marker bytes and two length bytes come first, so
    // the length is at +2 and +3 and the sample precision at +4. With three colour components the
    // segment length is 8 + 3 * 3 = 17, and with the marker 19 bytes, which is where the
    // header-only case cuts. A length of 0xFFFF claims 65535 bytes, far more than this small
    // picture has left.
    const size_t frameHeader = FindFrameHeader(good);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(4000);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool used;
    };
    const Case cases[] = {
        {"the stream's size", good, true},
        {"4:2:2, as most USB cameras send", Picture(64, 48, {.lumaVertical = 1}), true},
        {"progressive", Picture(64, 48, {.progressive = true}), true},
        {"with comment and application segments", Picture(64, 48, {.commentAndApplicationSegments = true}), true},
        {"grey", Picture(64, 48, {}, TestJpegKind::Grey), true},
        {"a larger header", patched(65000, 65000), false},
        {"a header of another size", patched(128, 96), false},
        {"a smaller header", patched(32, 24), false},
        {"a header of 0 x 0", patched(0, 0), false},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), false},
        {"the header only", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(frameHeader + 19)), false},
        {"empty", {}, false},
        {"random bytes", noise, false},
        {"12-bit", changed([&](std::vector<uint8_t>& b) { b[frameHeader + 4] = 12; }), false},
        {"CMYK", Picture(64, 48, {}, TestJpegKind::Cmyk), false},
        {"a segment running past the end",
         changed([&](std::vector<uint8_t>& b) { b[frameHeader + 2] = 0xFF, b[frameHeader + 3] = 0xFF; }), false},
    };
    for (const Case& c : cases) {
        // The check remembers the stream's size and the run of differing pictures, so each case
        // needs a fresh one; a shared check would let one case change the verdict on the next.
        SampleCheck withCapsSize;
        EXPECT_EQ(!CheckJpeg(withCapsSize, c.bytes, PictureSize{64, 48}), c.used) << c.name;
        // Without a size in its caps, the stream's first picture gave 64 x 48.
        SampleCheck withoutCapsSize;
        // Teaches the check 64x48. If this picture were refused, the case below would be judged as
        // the stream's first picture and prove nothing.
        ASSERT_FALSE(CheckJpeg(withoutCapsSize, good, std::nullopt));
        EXPECT_EQ(!CheckJpeg(withoutCapsSize, c.bytes, std::nullopt), c.used) << c.name;
        // Whatever the case holds, one picture must not move the learned size. The 128x96 header,
        // for example, is dropped and the stream stays 64x48.
        EXPECT_EQ(withoutCapsSize.StreamSize(), (PictureSize{64, 48})) << c.name;
    }
    SampleCheck check;
    // This picture breaks two rules, the frame limits and the stream's size. The expected text
    // fixes which is reported: the limit comes first.
    EXPECT_EQ(CheckJpeg(check, patched(65000, 65000), PictureSize{64, 48}),
              "a picture of 65000x65000, beyond what the station takes");
    EXPECT_EQ(CheckJpeg(check, patched(32, 24), PictureSize{64, 48}), "a picture of 32x24 in a stream of 64x48");
}

// The order of calls is the test, as each answer depends on the pictures before it. Large pictures
// count 1, 2, then a small one ends the run; the next large one counts 1 again, then 2, and the
// third is taken.
TEST_F(SampleCheckTest, AStreamWithoutASizeInItsCapsTakesANewSizeOnlyWhenPicturesInARowAgree)
{
    const std::vector<uint8_t> small = Picture(64, 48);
    const std::vector<uint8_t> large = Picture(96, 64);
    SampleCheck check;
    EXPECT_FALSE(CheckJpeg(check, small, std::nullopt)) << "the first whole picture sets the size";
    // One picture of another size among the stream's own is dropped, and so is a run
    // broken by the stream's size.
    EXPECT_TRUE(CheckJpeg(check, large, std::nullopt));
    EXPECT_TRUE(CheckJpeg(check, large, std::nullopt));
    EXPECT_FALSE(CheckJpeg(check, small, std::nullopt));
    EXPECT_TRUE(CheckJpeg(check, large, std::nullopt));
    // Three large pictures have been seen by now, but not in a row, so the size still stands.
    EXPECT_EQ(check.StreamSize(), (PictureSize{64, 48}));
    // A camera whose resolution was changed: the third picture in a row is taken.
    EXPECT_TRUE(CheckJpeg(check, large, std::nullopt));
    EXPECT_FALSE(CheckJpeg(check, large, std::nullopt));
    // The size changes together with the picture that completes the run. From here on 64x48 is the
    // foreign size, so the small picture that was fine before is dropped.
    EXPECT_EQ(check.StreamSize(), (PictureSize{96, 64}));
    EXPECT_TRUE(CheckJpeg(check, small, std::nullopt));
    // However many agree, a size beyond the frame limits is never taken.
    std::vector<uint8_t> huge = large;
    // The height stays at the stream's 64, so the width of 9000 alone puts this picture beyond the
    // limits.
    PatchFrameSize(huge, 9000, 64);
    // Runs one picture past the agreement count, so a size that was merely waiting for enough
    // agreement would have been taken by the end.
    for (int i = 0; i < kSizeChangeAgreement + 1; ++i)
        EXPECT_TRUE(CheckJpeg(check, huge, std::nullopt));
    EXPECT_EQ(check.StreamSize(), (PictureSize{96, 64}));
}

// The byte counts follow from the formats. BGR takes 64 * 3 = 192 bytes a row, 9216 in all. I420
// has 3072 bytes of brightness and two colour planes of 32 * 24 = 768, together 4608. YUY2 takes
// two bytes a pixel, 6144. A grey 4x2 frame needs 8 bytes, so the 4 given for the alternate case
// are a single field's.
TEST_F(SampleCheckTest, ARawPictureMustHoldEveryByteItsCapsDescribe)
{
    struct Case {
        const char* name;
        const char* caps;
        size_t bytes;
        bool used;
    };
    const Case cases[] = {
        {"BGR whole", "video/x-raw,format=BGR,width=64,height=48", 64 * 3 * 48, true},
        {"BGR one byte short", "video/x-raw,format=BGR,width=64,height=48", 64 * 3 * 48 - 1, false},
        {"BGR half", "video/x-raw,format=BGR,width=640,height=480", 640 * 3 * 240, false},
        {"I420 whole", "video/x-raw,format=I420,width=64,height=48", 64 * 48 * 3 / 2, true},
        {"I420 without its colour", "video/x-raw,format=I420,width=64,height=48", 64 * 48, false},
        {"YUY2 whole", "video/x-raw,format=YUY2,width=64,height=48", 64 * 2 * 48, true},
        {"beyond the frame limits", "video/x-raw,format=GRAY8,width=16384,height=16384", 64, false},
        {"one field of alternate fields", "video/x-raw,format=GRAY8,width=4,height=2,interlace-mode=alternate", 4,
         false},
    };
    for (const Case& c : cases) {
        SampleCheck check;
        // The parentheses make a vector of that many zero bytes, where braces would make one
        // element. The content plays no part, just the length. Caps and buffer are borrowed from
        // the sample below, so it has to stay alive through the check.
        const GstSamplePtr sample = SampleOf(c.caps, std::vector<uint8_t>(c.bytes));
        EXPECT_EQ(!check.Check(gst_sample_get_caps(sample.get()), gst_sample_get_buffer(sample.get())), c.used)
            << c.name;
    }
    // A device's buffer that describes its own rows: their stride must hold a row.
    SampleCheck check;
    GstCapsPtr caps(gst_caps_from_string("video/x-raw,format=BGR,width=64,height=48"));
    // The buffer has the full 9216 bytes, which passes in the table above. What is wrong is the
    // layout it describes: rows 100 bytes apart, while a row of 64 BGR pixels needs 192.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 64 * 3 * 48, nullptr);
    gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
    gint narrowStrides[GST_VIDEO_MAX_PLANES] = {100};
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_BGR, 64, 48, 1, offsets,
                                   narrowStrides);
    EXPECT_TRUE(check.Check(caps.get(), buffer));
    // The plain pointer holds this test's own reference, which nothing else releases; the caps are
    // released by their handle.
    gst_buffer_unref(buffer);
}

TEST_F(SampleCheckTest, TheDecoderNeverTrustsThePicturesOwnSizeBeyondTheFrameLimits)
{
    // A picture of a stream without a size in its caps whose header claims 65000 x 65000:
    // a frame of that size would need 12 GB, and one whose byte count wrapped would be
    // overrun by the rows written into it.
    std::vector<uint8_t> bytes = Picture(64, 48);
    // At 24 bits a row takes 195000 bytes and the picture 12,675,000,000. Kept in 32 bits, that
    // count would wrap to 4,085,065,408, about a third of what the rows need.
    PatchFrameSize(bytes, 65000, 65000);
    FrameDecoder decoder(24);
    // The sample is a temporary that lives until the end of the full expression, so the borrowed
    // pointer stays valid for the whole decode.
    EXPECT_FALSE(decoder.Decode(SampleOf("image/jpeg", bytes).get()));
    EXPECT_FALSE(decoder.Decode(SampleOf("image/jpeg,width=64,height=48", bytes).get()));
    // The same decoder takes a good picture after two refusals, so a refused sample leaves nothing
    // behind that blocks the next.
    const std::optional<FrameBuffer> frame = decoder.Decode(SampleOf("image/jpeg", Picture(64, 48)).get());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header().biWidth, 64);
    // One field of an interlaced picture holds half its rows: no frame is read from it.
    for (const int bits : {8, 24}) {
        FrameDecoder raw(bits);
        EXPECT_FALSE(raw.Decode(
            SampleOf("video/x-raw(format:Interlaced),format=GRAY8,width=4,height=2,interlace-mode=alternate",
                     {1, 2, 3, 4})
                .get()))
            << bits;
    }
}

// Time is passed in rather than read from a clock, so the minute is tested without waiting.
TEST(DroppedPicturesReport, SaysTheFirstAtOnceAndThenAtMostOnceAMinute)
{
    using namespace std::chrono_literals;
    const DroppedPicturesReport::Clock::time_point start{};
    struct Step {
        std::chrono::seconds at;
        // The running total, not the number since the last step. The report subtracts what it has
        // already told: at 61 s the total is 12 and 2 were told at 1 s, so it says 10.
        uint64_t dropped;
        std::optional<std::string> said;
    };
    // The minute runs from the last report, not from the last call. 60 s is 59 s after the report
    // at 1 s and stays silent, 61 s is exactly a minute after it and speaks. At 200 s the minute
    // is long over, but the total has not grown, so there is nothing to say.
    const Step steps[] = {
        {0s, 0, std::nullopt},
        {1s, 2, "Damaged pictures dropped: 2 (why)"},
        {30s, 9, std::nullopt},
        {60s, 9, std::nullopt},
        {61s, 12, "Damaged pictures dropped: 10 (why)"},
        {200s, 12, std::nullopt},
        {201s, 13, "Damaged pictures dropped: 1 (why)"},
    };
    // One report lives through all steps, so their order matters.
    DroppedPicturesReport report;
    for (const Step& step : steps)
        EXPECT_EQ(report.Take(step.dropped, "why", start + step.at), step.said) << step.at.count();
    // A new graph counts from 0, within the minute of the last report.
    report.StartOver();
    // The last report was at 201 s. Starting over resets the count but keeps that time, so 29 s
    // later nothing is said, and 61 s later all 3 are reported, though 3 is below the old total of
    // 13.
    EXPECT_EQ(report.Take(3, "why", start + 230s), std::nullopt);
    EXPECT_EQ(report.Take(3, "why", start + 262s), "Damaged pictures dropped: 3 (why)");
}
