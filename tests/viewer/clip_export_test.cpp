// Exporting archive images as a video: the file decodes back to the images in order at
// their own times (a gap kept), appears whole or not at all (cancel, full disk), carries
// its SHA-256, and falls back to Matroska without the H.264 encoder.

#include "support/jpeg_test_files.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"
#include "viewer/clip_export.h"
#include "viewer/clip_frames.h"
#include "viewer/export_file.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Each test writes solid or noisy JPEGs into one temporary folder, turns their names and times
// into clip frames, and exports them into a second folder. SaveImages has to run before Frames,
// because it fills the name and time lists that Frames passes on. Successful exports are decoded
// again by DecodeVideo and compared by timestamp and by the grey of the middle pixel, which tells
// one image from another. The tests also list the output folder, so a leftover partial file fails
// them as surely as a missing one.
constexpr uint32_t kStart = 1765962000;
constexpr uint64_t kSecond = GST_SECOND;

struct DecodedFrame {
    uint64_t ptsNs = 0;
    int grey = 0; // the middle pixel's green
};

// Decodes a video file back with GStreamer (demuxer and decoder chosen by decodebin).
std::vector<DecodedFrame> DecodeVideo(const std::string& path)
{
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    // With sync=false the sink hands over frames as fast as they decode, so a gap of seconds in
    // the clip costs the test no waiting.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=file ! decodebin ! videoconvert ! video/x-raw,format=RGB ! appsink name=sink sync=false", &error);
    EXPECT_EQ(error, nullptr);
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", path.c_str(), nullptr);
    gst_object_unref(file);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<DecodedFrame> frames;
    // The pull blocks until a frame arrives and returns null at the end of the stream, which ends
    // the loop. Each sample belongs to the caller; its buffer and caps are only borrowed, so the
    // sample is released last.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int width = 0;
        int height = 0;
        gst_structure_get_int(caps, "width", &width);
        gst_structure_get_int(caps, "height", &height);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        // GStreamer pads RGB rows to a multiple of four bytes. At 64x48 a row is 192 bytes with no
        // padding, and the middle pixel's green is at 24 * 192 + 32 * 3 + 1 = 4705.
        const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
        frames.push_back({GST_BUFFER_PTS(buffer), map.data[size_t(height / 2) * stride + size_t(width / 2) * 3 + 1]});
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // gst_bin_get_by_name returned a reference of its own, so the sink is released separately from
    // the pipeline.
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frames;
}

class ClipExportTest : public ::testing::Test {
protected:
    // Images at these seconds from kStart, each a grey of its own.
    void SaveImages(const std::vector<uint32_t>& seconds)
    {
        for (size_t i = 0; i < seconds.size(); ++i) {
            // The name is the time directly followed by the counter: for seconds {0, 1, 1}, the
            // last image gets 1765962001 and then 1.
            const std::string name = std::to_string(kStart + seconds[i]) + std::to_string(Counter(seconds, i))
                                     + "-Cam1A.jpg";
            // The greys run 20, 60, 100 and so on, and fit a byte up to the sixth image (220); the
            // seventh would wrap to 4, so comparing greys needs six images or fewer.
            const auto grey = static_cast<uint8_t>(20 + 40 * i);
            ASSERT_TRUE(WriteSolidJpeg(dir_.File(name), 64, 48, {grey, grey, grey}));
            names_.push_back(name);
            times_.push_back(kStart + seconds[i]);
        }
    }
    // Counts the earlier entries with the same second, so images of one second are numbered from 0
    // and their names stay distinct.
    static int Counter(const std::vector<uint32_t>& seconds, size_t i)
    {
        return static_cast<int>(std::count(seconds.begin(), seconds.begin() + long(i), seconds[i]));
    }
    std::vector<ClipFrame> Frames() const { return ClipFrames(dir_.Path(), names_, times_); }
    std::vector<std::string> EntriesOf(const std::string& folder) const
    {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before tests compare
        // them with a list.
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    TempDir dir_;
    TempDir out_;
    // Parallel lists: an image's name and time share an index, and both grow only after its file
    // was written.
    std::vector<std::string> names_;
    std::vector<uint32_t> times_;
};

TEST_F(ClipExportTest, TheVideoDecodesToTheImagesInOrderAtTheirTimes)
{
    SaveImages({0, 1, 1, 2, 7}); // two in one second, then a five-second gap
    const std::vector<ClipFrame> frames = Frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2].ptsNs, kSecond + kSecond / 2) << "two images of one second share it";
    const std::string path = out_.File("clip.mp4");
    const ClipExportResult result = ExportClip(frames, path);
    ASSERT_EQ(result.outcome, ClipExportResult::Outcome::kDone) << result.message;
    EXPECT_EQ(result.path, path);

    const std::vector<DecodedFrame> decoded = DecodeVideo(path);
    const std::vector<uint64_t> expectedPts = {0, kSecond, kSecond + kSecond / 2, 2 * kSecond, 7 * kSecond};
    ASSERT_EQ(decoded.size(), expectedPts.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_NEAR(double(decoded[i].ptsNs), double(expectedPts[i]), 1e6) << i; // within a millisecond
        // Nearer to its own grey than to any other: the decoder's range conversion moves
        // dark greys by a few steps.
        EXPECT_NEAR(decoded[i].grey, 20 + 40 * int(i), 19) << "image " << i << " in its place";
    }

    // The checksum file, as sha256sum reads it, and nothing else beside the video.
    std::ifstream shaFile(path + ".sha256");
    std::string line;
    std::getline(shaFile, line);
    EXPECT_EQ(line, *FileSha256(path) + "  clip.mp4");
    EXPECT_EQ(EntriesOf(out_.Path()), (std::vector<std::string>{"clip.mp4", "clip.mp4.sha256"}));
    EXPECT_EQ(EntriesOf(dir_.Path()).size(), 5u) << "the archive is only read";
}

TEST_F(ClipExportTest, WithoutTheH264EncoderTheJpegsGoIntoMatroska)
{
    SaveImages({0, 3, 4});
    ClipExportHooks hooks;
    // Every factory except x264enc is reported as present, which forces the fallback even on a
    // machine that has the encoder.
    hooks.available = [](const char* factory) { return std::string(factory) != "x264enc"; };
    const ClipExportResult result = ExportClip(Frames(), out_.File("clip.mp4"), hooks);
    ASSERT_EQ(result.outcome, ClipExportResult::Outcome::kDone) << result.message;
    EXPECT_TRUE(result.matroska);
    EXPECT_EQ(result.path, out_.File("clip.mkv"));
    EXPECT_NE(result.message.find("x264enc"), std::string::npos) << result.message;
    const std::vector<DecodedFrame> decoded = DecodeVideo(result.path);
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_NEAR(double(decoded[1].ptsNs), double(3 * kSecond), 1e6);
    EXPECT_EQ(EntriesOf(out_.Path()), (std::vector<std::string>{"clip.mkv", "clip.mkv.sha256"}));
}

TEST_F(ClipExportTest, CancelLeavesNoFile)
{
    SaveImages({0, 1, 2, 3});
    std::atomic<bool> cancel{false};
    ClipExportHooks hooks;
    hooks.cancel = &cancel;
    // Cancelling at the second of four images stops the export midway, when work has been done but
    // some remains.
    hooks.progress = [&cancel](int done, int) {
        if (done == 2)
            cancel = true;
    };
    const ClipExportResult result = ExportClip(Frames(), out_.File("clip.mp4"), hooks);
    EXPECT_EQ(result.outcome, ClipExportResult::Outcome::kCancelled);
    EXPECT_TRUE(EntriesOf(out_.Path()).empty());
}

TEST_F(ClipExportTest, AFullDiskLeavesNoFile)
{
    // The small disk is mounted on a folder inside out_; tmpfs is local to the test, so it is
    // destroyed before the fixture's folders.
    const std::string disk = out_.File("disk");
    std::filesystem::create_directory(disk);
    const SmallTmpfs tmpfs(disk, "32k");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "mounting a small disk needs the superuser";
    // This call supplies the names and times; the loop below then overwrites the same files with
    // larger pictures, so both lists still fit.
    SaveImages({0, 1, 2, 3, 4, 5, 6, 7});
    // Noise compresses badly: the video outgrows the disk.
    for (const std::string& name : names_)
        ASSERT_TRUE(WriteTestJpeg(dir_.File(name), 320, 240, [](int x, int y) {
            // The remainder jumps between neighbours: along the top row the first three values are
            // 0, 138 and 25. The other channels wrap at 256, so 138 gives 158 and 178.
            const auto v = static_cast<uint8_t>((x * 7919 + y * 104729 + x * y) % 251);
            return std::array<uint8_t, 3>{v, uint8_t(v * 3), uint8_t(v * 5)};
        }));
    const ClipExportResult result = ExportClip(Frames(), disk + "/clip.mp4");
    EXPECT_EQ(result.outcome, ClipExportResult::Outcome::kFailed) << result.message;
    EXPECT_TRUE(EntriesOf(disk).empty());
}

TEST_F(ClipExportTest, ARangeWithoutImagesSaysSo)
{
    // SaveImages isn't called here: the empty frame list itself must produce a failure with a
    // message, before anything is left in the folder.
    const ClipExportResult result = ExportClip({}, out_.File("clip.mp4"));
    EXPECT_EQ(result.outcome, ClipExportResult::Outcome::kFailed);
    EXPECT_NE(result.message.find("no images"), std::string::npos) << result.message;
    EXPECT_TRUE(EntriesOf(out_.Path()).empty());
}

} // namespace
