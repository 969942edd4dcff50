// Saving a frame decoded from a camera's JPEG: the camera's picture is stored as it came
// when the slot's quality keeps no more than it holds and nothing changed the pixels;
// otherwise the frame is encoded as any other. Damaged pictures are never stored.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/camera_jpeg.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/image_transforms.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/workers/station_display.h"
#include "support/decoded_jpeg.h"
#include "support/jpeg_sample.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds small camera JPEGs in chosen forms, decodes them as a network camera would deliver them,
// saves the frames and compares the files byte for byte. Two references decide the cases: AsStored
// rebuilds what a picture kept as it came looks like, and Encoded gives what the bare pixels
// encode to. The first three tests run the whole save through Saved; the last two call
// WriteCameraJpeg on an open file, to see its result code. Tests that save in a loop remove
// saved0.jpg after each case, so that the first file name is free again.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The quality the cases are set against: pictures of 50 and 75 are stored as they came, one of 90
// is encoded again.
constexpr int kSlotQuality = 75;

// The camera's picture: a colour gradient with a bright block, in the given form.
std::vector<uint8_t> CameraJpeg(const TestJpegForm& form, const TempDir& dir)
{
    const std::string path = dir.File("camera.jpg");
    const bool written = WriteTestJpeg(path, kWidth, kHeight, [](int x, int y) {
        const bool block = x >= 8 && x < 24 && y >= 8 && y < 24;
        // The factors keep the gradient within a byte: at x = 63 and y = 47 it gives 252, 235 and
        // 74, so no channel wraps around and leaves a hard edge.
        return block ? std::array<uint8_t, 3>{250, 240, 30}
                     : std::array<uint8_t, 3>{static_cast<uint8_t>(4 * x), static_cast<uint8_t>(5 * y),
                                              static_cast<uint8_t>(200 - 2 * x)};
    }, form);
    return written ? ReadFileBytes(path) : std::vector<uint8_t>{};
}

// The frame the station makes of the camera's picture, as a network camera delivers it.
std::optional<FrameBuffer> DecodedFrame(const std::vector<uint8_t>& jpeg)
{
    // Sample and decoder end with this call, so the returned frame has to hold its pixels and the
    // camera's picture by itself.
    const GstSamplePtr sample = JpegSample(jpeg, kWidth, kHeight);
    FrameDecoder decoder(24);
    return decoder.Decode(sample.get());
}

// A copy of the frame's pixels that carries no camera picture.
FrameBuffer PixelsOnly(const FrameBuffer& frame)
{
    // The size is read from the frame's own header, so a frame that was turned before is copied
    // with the size it has now.
    FrameBuffer copy = FrameBuffer::Create(frame.header().biWidth, frame.header().biHeight, frame.header().biBitCount);
    std::copy_n(frame.pixels.data(), frame.header().biSizeImage, copy.pixels.data());
    return copy;
}

// The camera's picture without its segments the station leaves out, behind the JFIF
// header the encoder writes.
std::vector<uint8_t> AsStored(const std::vector<uint8_t>& camera)
{
    TempDir dir;
    std::vector<uint8_t> stored = CameraJpeg({.quality = kSlotQuality}, dir);
    // Two bytes for the start of image, two for the header's marker and the sixteen its length
    // counts make twenty.
    stored.resize(20); // start of image and the encoder's JFIF header
    size_t at = 2;
    // Walks the segments from just behind the start of image; the four bytes asked for are the
    // marker and the length read below.
    while (at + 4 <= camera.size()) {
        const uint8_t marker = camera[at + 1];
        const size_t length = static_cast<size_t>(camera[at + 2]) << 8 | camera[at + 3];
        // Start of scan: the compressed data behind it has no segment lengths to walk by, so
        // everything from here to the end is taken over at once.
        if (marker == 0xDA) {
            stored.insert(stored.end(), camera.begin() + static_cast<std::ptrdiff_t>(at), camera.end());
            break;
        }
        // Application segments (0xE0 to 0xEF) and comments (0xFE) are dropped. The camera's own
        // JFIF header is one of them, so the stored file does not get two.
        if (!(marker >= 0xE0 && marker <= 0xEF) && marker != 0xFE)
            stored.insert(stored.end(), camera.begin() + static_cast<std::ptrdiff_t>(at),
                          camera.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        // The length counts its own two bytes but not the marker: a header of length 16 at offset
        // 2 is followed by the next marker at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return stored;
}

class CameraJpegTest : public ::testing::Test {
protected:
    // GStreamer has to be initialised before the tests build their samples; once for the whole
    // suite is enough.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // The bytes saved for the frame at the slot's quality, through the archive's way.
    std::vector<uint8_t> Saved(const FrameBuffer& frame)
    {
        // The callback turns the save's counter into a file name. With an empty folder the picture
        // lands in saved0.jpg, which the tests read and remove by that name.
        const std::optional<SavedFile> saved =
            WriteNewFrameJpeg([this](int counter) { return dir_.File("saved" + std::to_string(counter) + ".jpg"); },
                              frame, kSlotQuality);
        return saved ? ReadFileBytes(saved->path) : std::vector<uint8_t>{};
    }

    // What the frame's pixels encode to at the slot's quality.
    std::vector<uint8_t> Encoded(const FrameBuffer& frame)
    {
        const std::string path = dir_.File("encoded.jpg");
        // The camera's picture is stripped first, so these bytes can only come from encoding the
        // pixels.
        return WriteFrameJpeg(path, PixelsOnly(frame), kSlotQuality) ? ReadFileBytes(path) : std::vector<uint8_t>{};
    }

    TempDir dir_;
};

} // namespace

TEST_F(CameraJpegTest, APictureTheSlotsQualityKeepsWhollyIsStoredAsItCame)
{
    struct Case {
        const char* name;
        TestJpegForm form;
    };
    const Case cases[] = {
        {"the slot's quality", {.quality = kSlotQuality}},
        {"coarser than the slot's quality", {.quality = 50}},
        {"without a JFIF header", {.quality = kSlotQuality, .jfifHeader = false}},
        {"with a comment and an application segment",
         {.quality = kSlotQuality, .commentAndApplicationSegments = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> camera = CameraJpeg(c.form, dir_);
        ASSERT_FALSE(camera.empty());
        const std::optional<FrameBuffer> frame = DecodedFrame(camera);
        ASSERT_TRUE(frame);
        const std::vector<uint8_t> saved = Saved(*frame);
        EXPECT_EQ(saved, AsStored(camera));
        // Only these two cases can equal the camera's file: a picture without a JFIF header gains
        // one when stored, and one with extra segments loses them. The direct comparison also
        // checks AsStored itself.
        if (c.form.jfifHeader && !c.form.commentAndApplicationSegments) {
            EXPECT_EQ(saved, camera) << "the encoder's own file comes back byte for byte";
        }
        // Equal bytes alone would not show that the rebuilt file is a readable picture, so it is
        // decoded as well.
        const DecodedJpeg decoded = DecodeJpegFile(dir_.File("saved0.jpg"));
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, kWidth);
        EXPECT_EQ(decoded.height, kHeight);
        std::filesystem::remove(dir_.File("saved0.jpg"));
    }
}

TEST_F(CameraJpegTest, APictureOfAnotherFormOrFinerThanTheSlotKeepsIsEncodedAgain)
{
    struct Case {
        const char* name;
        TestJpegForm form;
    };
    const Case cases[] = {
        {"finer than the slot's quality", {.quality = 90}},
        {"colour sampled 2 x 1", {.quality = kSlotQuality, .lumaVertical = 1}},
        {"progressive", {.quality = kSlotQuality, .progressive = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> camera = CameraJpeg(c.form, dir_);
        const std::optional<FrameBuffer> frame = DecodedFrame(camera);
        ASSERT_TRUE(frame);
        const std::vector<uint8_t> saved = Saved(*frame);
        // Checked first because Saved and Encoded both return an empty vector on failure, and two
        // failures would compare as equal.
        EXPECT_FALSE(saved.empty());
        EXPECT_EQ(saved, Encoded(*frame));
        std::filesystem::remove(dir_.File("saved0.jpg"));
    }
}

TEST_F(CameraJpegTest, AFrameWhosePixelsChangedIsEncodedFromThem)
{
    NullStationDisplay display;
    CameraView view(0, display);
    // The view never gets an image here; it only lends its overlay settings to DrawOverlay, which
    // paints on the frame passed in.
    OverlaySettings overlay;
    overlay.EnableOverlay = 1;
    overlay.OverlayText = "Porch";
    overlay.OverlayFont = DefaultOverlayFont();
    view.SetOverlaySettings(overlay);

    struct Case {
        const char* name;
        std::function<void(FrameBuffer&)> change;
    };
    const Case cases[] = {
        {"a quarter turn", [](FrameBuffer& f) { OrientFrame(f, 90, false, false); }},
        {"a half turn", [](FrameBuffer& f) { OrientFrame(f, 180, false, false); }},
        {"the left-right mirror", [](FrameBuffer& f) { OrientFrame(f, 0, true, false); }},
        {"the top-bottom mirror", [](FrameBuffer& f) { OrientFrame(f, 0, false, true); }},
        {"the overlay", [&view](FrameBuffer& f) { view.DrawOverlay(f); }},
    };
    const std::vector<uint8_t> camera = CameraJpeg({.quality = kSlotQuality}, dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case decodes the same camera picture afresh, so one change does not add to another.
        std::optional<FrameBuffer> frame = DecodedFrame(camera);
        ASSERT_TRUE(frame);
        c.change(*frame);
        const std::vector<uint8_t> saved = Saved(*frame);
        EXPECT_NE(saved, camera);
        EXPECT_EQ(saved, Encoded(*frame));
        std::filesystem::remove(dir_.File("saved0.jpg"));
    }

    // Orienting that changes nothing keeps the camera's picture.
    std::optional<FrameBuffer> frame = DecodedFrame(camera);
    ASSERT_TRUE(frame);
    OrientFrame(*frame, 0, false, false);
    EXPECT_EQ(Saved(*frame), camera);
}

TEST_F(CameraJpegTest, ADamagedOrStrangePictureIsNeverStored)
{
    const std::vector<uint8_t> good = CameraJpeg({.quality = kSlotQuality}, dir_);
    ASSERT_GT(good.size(), 400u);
    // Finds the baseline frame header (0xFF 0xC0). The search starts at 2, so 0 is free to mean
    // that none was found.
    const size_t frameHeader = [&] {
        for (size_t i = 2; i + 1 < good.size(); ++i)
            if (good[i] == 0xFF && good[i + 1] == 0xC0)
                return i;
        return size_t{0};
    }();
    ASSERT_NE(frameHeader, 0u);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        int width = kWidth;
    };
    // Offsets from the frame header's marker: the length at 2 and 3, the sample precision at 4,
    // and the component names at 10, 13 and 16, three bytes apart.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"without its end", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }},
        {"a segment running past the end",
         [&](std::vector<uint8_t>& b) {
             // Makes the length 0xFFF0, or 65520 bytes, far more than this small picture holds.
             b[frameHeader + 2] = 0xFF;
             b[frameHeader + 3] = 0xF0;
         }},
        {"a segment length below two", [&](std::vector<uint8_t>& b) { b[frameHeader + 3] = 1; }},
        {"no marker where one belongs", [&](std::vector<uint8_t>& b) { b[frameHeader] = 0x00; }},
        {"12-bit samples", [&](std::vector<uint8_t>& b) { b[frameHeader + 4] = 12; }},
        {"components named R, G and B",
         [&](std::vector<uint8_t>& b) {
             b[frameHeader + 10] = 'R';
             b[frameHeader + 13] = 'G';
             b[frameHeader + 16] = 'B';
         }},
        {"of another size", [](std::vector<uint8_t>&) {}, kWidth + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(WriteCameraJpeg(file, bytes, c.width, kHeight, kSlotQuality), CameraJpegWrite::kNotKept);
        // A refusal must leave the file at its start, so that an encoded picture can still be
        // written to it.
        EXPECT_EQ(std::ftell(file), 0) << "nothing written";
        std::fclose(file);
    }
}

TEST_F(CameraJpegTest, AFileThatTakesNoMoreFailsTheSave)
{
    const std::vector<uint8_t> camera = CameraJpeg({.quality = kSlotQuality}, dir_);
    // Opening this Linux device works, but writes to it fail as on a full disk.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer the write fails at once; otherwise the bytes could wait in memory and the
    // error appear only at closing. It has to be set before anything is written.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(WriteCameraJpeg(full, camera, kWidth, kHeight, kSlotQuality), CameraJpegWrite::kWriteFailed);
    std::fclose(full);
}
