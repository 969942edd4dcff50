// The image worker on a camera that sends JPEG pictures (a box crossing a pinwheel, as a
// camera encodes it), driven by hand: while no picture is shown, stamped, turned or
// encoded, each frame is only measured on its 1/8-scale decode and the archive gets the
// camera's pictures as they came; a display that shows pictures, the overlay switched on
// by a reload, or a camera picture finer than the slot's quality bring the full decode
// back. The source counts its decodes; the views, folders and files are real.

#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/camera_jpeg.h"
#include "ostrevo/pipeline/frame_ticker.h"
#include "support/decoded_jpeg.h"
#include "support/jpeg_sample.h"
#include "support/jpeg_test_files.h"
#include "support/manual_worker_timer.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

#include "common/archive_layout.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPictures = 6;
constexpr int kCameraQuality = 85;

// A camera's pictures in turn, decoded by the station's own decoder; counts how each
// grab was decoded. A full grab right after a grab to measure gives the same picture.
class JpegCameraSource : public CaptureSource {
public:
    explicit JpegCameraSource(std::vector<std::vector<uint8_t>> pictures) : pictures_(std::move(pictures)) {}

    bool IsRunning() const override { return true; }
    std::optional<FrameBuffer> GrabFrame() override
    {
        const size_t index = lastWasMeasured_ ? shown_ : Next();
        lastWasMeasured_ = false;
        ++full;
        return decoder_.Decode(Sample(index).get());
    }
    std::optional<FrameBuffer> GrabFrameToMeasure() override
    {
        const size_t index = Next();
        lastWasMeasured_ = true;
        std::optional<FrameBuffer> frame = decoder_.DecodeToMeasure(Sample(index).get());
        if (frame && frame->IsMeasuredOnly())
            ++scaled;
        return frame;
    }
    std::optional<FrameBuffer> GrabFrameToShow(PictureArea pane) override
    {
        const size_t index = Next();
        lastWasMeasured_ = true;
        std::optional<FrameBuffer> frame = decoder_.DecodeToShow(Sample(index).get(), pane);
        if (frame && frame->shown)
            ++shownAt[frame->shown->denominator];
        else if (frame)
            ++full;
        return frame;
    }
    int RouteVideoInput(int) override { return 0; }
    int ListVideoInputs() override { return -1; }
    uint64_t StartCount() const override { return 1; }

    int Grabs() const { return full + scaled + shownAt[2] + shownAt[4] + shownAt[8]; }
    // The camera's picture of the last grab.
    const std::vector<uint8_t>& Shown() const { return pictures_[shown_]; }

    int full = 0;
    int scaled = 0;
    // Grabs shown in a pane, by the scale's denominator.
    std::array<int, 9> shownAt{};

private:
    size_t Next()
    {
        shown_ = next_;
        next_ = (next_ + 1) % pictures_.size();
        return shown_;
    }
    GstSamplePtr Sample(size_t index) const
    {
        return JpegSample(pictures_[index], kWidth, kHeight);
    }

    std::vector<std::vector<uint8_t>> pictures_;
    FrameDecoder decoder_{24};
    size_t next_ = 0;
    size_t shown_ = 0;
    bool lastWasMeasured_ = false;
};

// A window that shows pictures or not, whose slot A pane has an area or whose panes'
// areas it does not know.
class DisplayThatShows : public RecordingDisplay {
public:
    explicit DisplayThatShows(bool shows, std::optional<PictureArea> pane = std::nullopt) : shows_(shows), pane_(pane) {}
    bool ShowsPictures() const override { return shows_; }
    std::optional<PictureArea> PaneArea(int slot) const override { return slot == 0 ? pane_ : std::nullopt; }

private:
    bool shows_;
    std::optional<PictureArea> pane_;
};

std::array<uint8_t, 3> BoxOnPinwheel(int x, int y, int boxLeft)
{
    if (x >= boxLeft && x < boxLeft + 90 && y >= 120 && y < 400)
        return {210, 180, 120};
    const double angle = std::atan2(y - kHeight / 2.0, x - kWidth / 2.0);
    const int ray = static_cast<int>(std::floor((angle + std::numbers::pi) / (2 * std::numbers::pi) * 36));
    return ray % 2 ? std::array<uint8_t, 3>{230, 50, 30} : std::array<uint8_t, 3>{30, 80, 220};
}

// The bytes a save stores for the camera's picture when it is kept as it came.
std::vector<uint8_t> AsStored(const std::vector<uint8_t>& camera, int quality)
{
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = ::open_memstream(&buffer, &size);
    const bool written = stream && WriteCameraJpeg(stream, camera, kWidth, kHeight, quality) == CameraJpegWrite::kWritten;
    if (stream)
        std::fclose(stream);
    std::vector<uint8_t> bytes = written ? std::vector<uint8_t>(buffer, buffer + size) : std::vector<uint8_t>{};
    std::free(buffer);
    return bytes;
}

class MeasuredFramesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    MeasuredFramesTest()
    {
        for (int i = 0; i < kPictures; ++i) {
            const std::string path = dir.File("camera" + std::to_string(i) + ".jpg");
            const int boxLeft = 40 + 90 * i;
            EXPECT_TRUE(WriteTestJpeg(path, kWidth, kHeight, [boxLeft](int x, int y) { return BoxOnPinwheel(x, y, boxLeft); },
                                      TestJpegForm{.quality = kCameraQuality}));
            pictures.push_back(ReadFileBytes(path));
        }
        settings.SaveEvery = 1000;
        settings.Cameras[0].EnableArchving = 1;
        settings.Cameras[0].ArchivePath = archive.Path() + "/";
        settings.Cameras[0].JpegQuality = 90;
        settings.Cameras[0].TriggerLevel = 10;
    }

    struct Run {
        std::vector<std::vector<uint8_t>> shown;    // the camera's picture of each frame
        std::vector<std::vector<uint8_t>> archived; // the archive's files, oldest first
        std::vector<int> levels;                    // the motion meter's level of each frame
        int full = 0;
        int scaled = 0;
        std::array<int, 9> shownAt{};
        std::shared_ptr<const FrameBuffer> lastImage; // slot A's view's at the end
    };

    // Runs the worker over `frames` frames with a display that shows pictures or not;
    // `change` changes the settings after `reloadAfter` frames, then the worker reloads.
    Run RunFrames(bool displayShows, int frames, int reloadAfter = -1, std::function<void()> change = {},
                  std::optional<PictureArea> pane = std::nullopt)
    {
        DisplayThatShows display(displayShows, pane);
        CameraViews views(display);
        InputPinChoice inputPin;
        ManualWorkerTimer timer;
        JpegCameraSource source(pictures);
        FrameTicker ticker(FrameTicker::Dependencies{settings, source, views, display, inputPin}, timer,
                           [] { return std::time_t{1700000000}; });
        timer.SetStep([&] { ticker.TimerStep(); });
        ticker.Start();
        Run run;
        for (int frame = 0; frame < frames; ++frame) {
            if (frame == reloadAfter) {
                change();
                ticker.RequestReload();
            }
            const int grabs = source.Grabs();
            for (int fired = 0; source.Grabs() == grabs && fired < 2000; ++fired)
                timer.Fire();
            run.shown.push_back(source.Shown());
        }
        for (const std::string& text : display.TextsOf(ControlId::kMotionMeter))
            if (text.starts_with("Motion Detection Meter: "))
                run.levels.push_back(std::stoi(text.substr(24)));
        for (const std::string& name : ListArchiveNames(archive.Path(), settings.CameraNumber, 'A'))
            run.archived.push_back(ReadFileBytes(ArchiveEntryPath(archive.Path(), name)));
        run.full = source.full;
        run.scaled = source.scaled;
        run.shownAt = source.shownAt;
        run.lastImage = views[0].Image();
        return run;
    }

    TempDir dir;
    TempDir archive;
    StationSettings settings;
    std::vector<std::vector<uint8_t>> pictures;
};

TEST_F(MeasuredFramesTest, UnseenFramesAreOnlyMeasuredAndArchivedAsTheCameraSentThem)
{
    const Run hidden = RunFrames(false, kPictures);
    EXPECT_EQ(hidden.full, 0);
    EXPECT_EQ(hidden.scaled, kPictures);
    ASSERT_EQ(hidden.archived.size(), static_cast<size_t>(kPictures));
    for (int frame = 0; frame < kPictures; ++frame)
        EXPECT_EQ(hidden.archived[frame], AsStored(hidden.shown[frame], 90)) << "frame " << frame;

    // The same pictures shown: decoded in full, stored the same, measured alike.
    std::filesystem::remove_all(archive.Path());
    std::filesystem::create_directories(archive.Path());
    const Run shown = RunFrames(true, kPictures);
    EXPECT_EQ(shown.full, kPictures);
    EXPECT_EQ(shown.scaled, 0);
    EXPECT_EQ(shown.archived, hidden.archived);
    ASSERT_EQ(shown.levels.size(), hidden.levels.size());
    for (size_t frame = 1; frame < shown.levels.size(); ++frame) {
        EXPECT_GT(shown.levels[frame], settings.Cameras[0].TriggerLevel) << "the box moved in frame " << frame;
        EXPECT_NEAR(hidden.levels[frame], shown.levels[frame], 2) << "frame " << frame;
    }
}

TEST_F(MeasuredFramesTest, TheOverlaySwitchedOnByAReloadStampsFullFramesAgain)
{
    const Run run = RunFrames(false, kPictures, 3, [this] {
        settings.Cameras[0].EnableOverlay = 1;
        settings.Cameras[0].OverlayText = "Porch";
    });
    EXPECT_EQ(run.scaled, 3);
    EXPECT_EQ(run.full, kPictures - 3);
    ASSERT_EQ(run.archived.size(), static_cast<size_t>(kPictures));
    for (int frame = 0; frame < kPictures; ++frame) {
        const bool stamped = frame >= 3;
        EXPECT_EQ(run.archived[frame] == AsStored(run.shown[frame], 90), !stamped) << "frame " << frame;
        const std::string path = dir.File("archived.jpg");
        ASSERT_TRUE(WriteFileBytes(path, run.archived[frame]));
        const DecodedJpeg decoded = DecodeJpegFile(path);
        EXPECT_TRUE(decoded.ok && decoded.width == kWidth && decoded.height == kHeight) << "frame " << frame;
    }
}

TEST_F(MeasuredFramesTest, PicturesFinerThanTheSlotsQualityAreDecodedInFullAndEncodedAgain)
{
    settings.Cameras[0].JpegQuality = 50;
    const Run run = RunFrames(false, kPictures);
    // The first picture tells; the camera's next ones are decoded in full straight away.
    EXPECT_EQ(run.scaled, 1);
    EXPECT_EQ(run.full, kPictures);
    ASSERT_EQ(run.archived.size(), static_cast<size_t>(kPictures));
    for (int frame = 0; frame < kPictures; ++frame) {
        EXPECT_LT(run.archived[frame].size(), run.shown[frame].size()) << "encoded at the slot's lower quality";
        EXPECT_NE(run.archived[frame], AsStored(run.shown[frame], 90)) << "frame " << frame;
    }
}

TEST_F(MeasuredFramesTest, APaneShowsThePictureDecodedAtTheScaleThatCoversIt)
{
    const Run full = RunFrames(true, kPictures);
    ASSERT_EQ(full.full, kPictures);
    struct Case {
        const char* layout;
        std::optional<PictureArea> pane;
        int denominator; // 1: decoded in full; 0: only measured
    };
    const Case cases[] = {
        {"four cameras", PictureArea{320, 240}, 2},
        {"eight cameras", PictureArea{226, 183}, 2},
        {"a small pane", PictureArea{160, 120}, 4},
        {"a tiny pane", PictureArea{80, 60}, 8},
        {"one camera, pixel for pixel", PictureArea{640, 480}, 1},
        {"one camera, larger", PictureArea{800, 600}, 1},
        {"a pane the layout hides", PictureArea{}, 0},
        {"a pane the display does not know", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        std::filesystem::remove_all(archive.Path());
        std::filesystem::create_directories(archive.Path());
        const Run run = RunFrames(true, kPictures, -1, {}, c.pane);
        EXPECT_EQ(run.full, c.denominator == 1 ? kPictures : 0);
        EXPECT_EQ(run.scaled, c.denominator == 0 ? kPictures : 0);
        for (const int denominator : {2, 4, 8})
            EXPECT_EQ(run.shownAt[denominator], denominator == c.denominator ? kPictures : 0) << "1/" << denominator;
        ASSERT_TRUE(run.lastImage);
        if (c.denominator > 1) {
            const ScaledPicture& shown = *run.lastImage->shown;
            EXPECT_EQ(shown.width, kWidth / c.denominator);
            EXPECT_EQ(shown.height, kHeight / c.denominator);
            EXPECT_FALSE(run.lastImage->HasPixels());
        } else {
            EXPECT_FALSE(run.lastImage->shown);
        }
        // The archive gets the camera's pictures whichever way they were decoded, and motion
        // measures alike.
        EXPECT_EQ(run.archived, full.archived);
        ASSERT_EQ(run.levels.size(), full.levels.size());
        for (size_t frame = 1; frame < run.levels.size(); ++frame)
            EXPECT_NEAR(run.levels[frame], full.levels[frame], 2) << "frame " << frame;
    }
}

TEST_F(MeasuredFramesTest, AHiddenWindowDecodesNothingForItsPanes)
{
    const Run run = RunFrames(false, kPictures, -1, {}, PictureArea{320, 240});
    EXPECT_EQ(run.full, 0);
    EXPECT_EQ(run.scaled, kPictures);
    EXPECT_EQ(run.shownAt, (std::array<int, 9>{}));
    ASSERT_TRUE(run.lastImage);
    EXPECT_FALSE(run.lastImage->shown);
}

TEST_F(MeasuredFramesTest, TheOverlayBringsTheFullDecodeBackToAPaneThatShowedScaledPictures)
{
    const Run run = RunFrames(true, kPictures, 3, [this] {
        settings.Cameras[0].EnableOverlay = 1;
        settings.Cameras[0].OverlayText = "Porch";
    }, PictureArea{320, 240});
    EXPECT_EQ(run.shownAt[2], 3);
    EXPECT_EQ(run.full, kPictures - 3);
    ASSERT_TRUE(run.lastImage);
    EXPECT_TRUE(run.lastImage->HasPixels());
}

} // namespace
