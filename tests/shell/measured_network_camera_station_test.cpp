// The station on a local RTSP JPEG camera with its overlay off and no window showing
// pictures: each frame is only measured on its 1/8-scale decode, every archived file holds
// the camera's own picture (its tables and its coded scan as the server sent them), and
// the motion levels and marked cells agree with the full decode of the same pictures.
// The overlay switched on by a reload brings stamped frames, encoded by the station.

#include "ostrevo/shell/station.h"

#include "common/archive_layout.h"
#include "ostrevo/base/jpeg_markers.h"
#include "ostrevo/capture/device/gst_handles.h"
#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/capture/network/network_camera_list.h"
#include "ostrevo/capture/samples/frame_decoder.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/pipeline/motion_detector.h"
#include "support/archive_files.h"
#include "support/decoded_jpeg.h"
#include "support/in_process_station.h"
#include "support/jpeg_sample.h"
#include "support/local_rtsp_server.h"
#include "support/recording_display.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kQuality = 90;
constexpr int kTriggerLevel = 10;
// Network cameras are listed after the machine's own devices.
int FirstNetworkCamera()
{
    return static_cast<int>(EnumerateMonitoredDevices().size());
}
// How far a level measured on the blocks may be from the full decode's (eighth_scale_cells.h).
constexpr int kLevelTolerance = 2;

// What the slot's view held after each frame, in order: the frame and its marked cells.
struct ShownFrame {
    std::shared_ptr<const FrameBuffer> image;
    std::vector<uint32_t> cells;
};

// A main window that is hidden: it shows no pictures. It reads slot A's view each time
// the image worker has put a frame there, on that worker's thread, before the frame's save.
class HiddenWindowDisplay : public RecordingDisplay {
public:
    bool ShowsPictures() const override { return false; }
    void InvalidateView(int slot, bool erase) override
    {
        RecordingDisplay::InvalidateView(slot, erase);
        CameraViews* views = views_.load();
        if (slot != 0 || erase || !views)
            return;
        CameraView::Snapshot snapshot = (*views)[0].TakeSnapshot();
        std::lock_guard lock(mutex_);
        frames_.push_back({std::move(snapshot.image), std::move(snapshot.motionCells)});
    }

    void Watch(CameraViews& views) { views_.store(&views); }
    std::vector<ShownFrame> Frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::atomic<CameraViews*> views_{nullptr};
    mutable std::mutex mutex_;
    std::vector<ShownFrame> frames_;
};

// The parts of a JPEG that carry its picture: its quantisation and Huffman tables and its
// coded scan. A depayloader rebuilds the headers around them (numbering the components
// from 0, leaving out the JFIF segment), and the station writes its own JFIF header.
struct PictureParts {
    std::vector<std::vector<uint8_t>> tables;
    std::vector<uint8_t> scan; // from after the scan's header to the end
    bool operator==(const PictureParts&) const = default;
    bool operator<(const PictureParts& other) const { return std::tie(scan, tables) < std::tie(other.scan, other.tables); }
};

PictureParts PartsOf(const std::vector<uint8_t>& jpeg)
{
    PictureParts parts;
    JpegSegments segments(jpeg.data(), jpeg.size());
    while (const std::optional<JpegSegment> segment = segments.Next()) {
        if (segment->marker == 0xDB || segment->marker == 0xC4)
            parts.tables.emplace_back(segment->body, segment->body + segment->bodyLength);
        if (segment->marker == kJpegStartOfScan)
            parts.scan.assign(jpeg.begin() + static_cast<ptrdiff_t>(segment->end), jpeg.end());
    }
    return parts;
}

// The mean brightness of the picture's top-left corner, where the overlay is stamped.
int CornerBrightness(const DecodedJpeg& picture)
{
    int64_t sum = 0;
    int count = 0;
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 30; ++x, ++count) {
            const uint32_t rgb = picture.Pixel(x, y);
            sum += ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3;
        }
    return static_cast<int>(sum / count);
}

class MeasuredNetworkCameraStationTest : public InProcessStationTest<HiddenWindowDisplay> {
protected:
    // The server's own pictures, by their parts.
    std::set<PictureParts> SentPictures() const
    {
        std::set<PictureParts> sent;
        for (const auto& entry : std::filesystem::directory_iterator(sentFolder))
            sent.insert(PartsOf(ReadFileBytes(entry.path().string())));
        return sent;
    }

    std::vector<std::string> Archived() const
    {
        std::vector<std::string> paths;
        for (const std::string& name : ArchiveNamesIn(archive, 1, 0))
            paths.push_back(archive + "/" + name);
        return paths;
    }

    const std::string sentFolder = dir.File("sent");
    const std::string archive = dir.File("Camera1A");
};

TEST_F(MeasuredNetworkCameraStationTest, StoresTheCamerasPicturesMeasuredLikeTheFullDecodeUntilTheOverlayIsOn)
{
    std::filesystem::create_directories(sentFolder);
    std::filesystem::create_directories(archive);
    LocalRtspServer::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.framesPerSecond = 10;
    options.pictureFolder = sentFolder;
    LocalRtspServer server(options);
    {
        CRegistryStore store(StorePath());
        ASSERT_TRUE(WriteNetworkCameras(store, {{"Porch", server.Url()}}));
    }
    SeedStore([&](StationSettings& settings, StationPersistentState&) {
        settings.SaveEvery = 100;
        settings.Cameras[0].EnableArchving = 1;
        settings.Cameras[0].ArchivePath = archive + "/";
        settings.Cameras[0].JpegQuality = kQuality;
        settings.Cameras[0].TriggerLevel = kTriggerLevel;
        settings.Cameras[0].EnableOverlay = 0;
    });
    Station& s = MakeStation();
    display.Watch(s.Views());
    s.Start("ostrevo");
    ASSERT_TRUE(s.Device().InitializeDevice(FirstNetworkCamera(), "640x480 24 bit", -1));
    const auto measuredFrames = [&] {
        const std::vector<ShownFrame> frames = display.Frames();
        return std::count_if(frames.begin(), frames.end(), [](const ShownFrame& f) { return f.image->IsMeasuredOnly(); });
    };
    ASSERT_TRUE(WaitUntil([&] { return measuredFrames() >= 12; }, 60000));

    // The overlay switched on, as the options dialog does it.
    {
        const auto lock = s.Settings().Lock();
        ASSERT_TRUE(lock);
        CameraSettings& camera = s.Settings().Cameras[0];
        camera.EnableOverlay = 1;
        camera.OverlayText = "Porch";
        camera.HORZ = "LEFT";
        camera.VERT = "TOP";
        camera.TextColor = 0x000000;
        camera.BackgroundColor = 0xFFFFFF;
        camera.OverlayEffect = 0;
    }
    ASSERT_TRUE(s.SaveAndReloadSettings());
    const auto stampedFrames = [&] {
        const std::vector<ShownFrame> frames = display.Frames();
        return std::count_if(frames.begin(), frames.end(), [](const ShownFrame& f) { return f.image->HasPixels(); });
    };
    ASSERT_TRUE(WaitUntil([&] { return stampedFrames() >= 4; }, 60000));
    ExitStation();

    // Each frame the view held was archived, in order: the measured ones as the camera's
    // picture, the stamped ones encoded.
    const std::vector<ShownFrame> frames = display.Frames();
    const std::vector<std::string> archived = Archived();
    ASSERT_EQ(archived.size(), frames.size());
    const std::set<PictureParts> sent = SentPictures();
    size_t measured = 0;
    while (measured < frames.size() && frames[measured].image->IsMeasuredOnly())
        ++measured;
    ASSERT_GE(measured, 12u);
    size_t darkCorners = 0; // the ball's black background, where the ball is elsewhere
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const ShownFrame& shown = frames[frame];
        const std::vector<uint8_t> file = ReadFileBytes(archived[frame]);
        EXPECT_EQ(std::optional(file), EncodeFrameJpeg(*shown.image, kQuality));
        const bool fromTheCamera = sent.count(PartsOf(file)) > 0;
        const DecodedJpeg picture = DecodeJpegFile(archived[frame]);
        ASSERT_TRUE(picture.ok && picture.width == kWidth && picture.height == kHeight);
        if (frame < measured) {
            ASSERT_TRUE(shown.image->cameraJpeg);
            EXPECT_EQ(PartsOf(file), PartsOf(*shown.image->cameraJpeg));
            EXPECT_TRUE(fromTheCamera) << "the archive holds the camera's own picture";
            darkCorners += CornerBrightness(picture) < 50;
        } else {
            EXPECT_TRUE(shown.image->HasPixels());
            EXPECT_FALSE(fromTheCamera) << "a stamped picture is encoded by the station";
            EXPECT_GT(CornerBrightness(picture), 100) << "the text on its white background stands in the corner";
        }
    }

    EXPECT_GT(darkCorners, measured / 2);

    // The same pictures decoded in full and measured: the same motion within the blocks'
    // tolerance. A cell changed by more than the trigger level by that much is marked on
    // the blocks too; one marked there changed by more than the trigger level less that much.
    std::vector<int> levels;
    for (const std::string& text : display.TextsOf(ControlId::kMotionMeter + 0))
        if (text.starts_with("Motion Detection Meter: "))
            levels.push_back(std::stoi(text.substr(24)));
    ASSERT_GE(levels.size(), measured);
    FrameDecoder decoder(24);
    MotionDetector full;
    MotionDetector fullBelow;
    MotionDetector fullAbove;
    int moved = 0;
    for (size_t frame = 0; frame < measured; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const GstSamplePtr sample = JpegSample(*frames[frame].image->cameraJpeg, kWidth, kHeight);
        const std::optional<FrameBuffer> decoded = decoder.Decode(sample.get());
        ASSERT_TRUE(decoded);
        const int32_t level = full.Measure(*decoded, kTriggerLevel);
        fullBelow.Measure(*decoded, kTriggerLevel - kLevelTolerance);
        fullAbove.Measure(*decoded, kTriggerLevel + kLevelTolerance);
        EXPECT_NEAR(levels[frame], level, kLevelTolerance);
        moved += level > kTriggerLevel;
        const std::vector<uint32_t>& cells = frames[frame].cells;
        EXPECT_TRUE(std::includes(cells.begin(), cells.end(), fullAbove.Cells().begin(), fullAbove.Cells().end()));
        EXPECT_TRUE(std::includes(fullBelow.Cells().begin(), fullBelow.Cells().end(), cells.begin(), cells.end()));
    }
    EXPECT_GT(moved, 3) << "the ball moved across cells";
}

} // namespace
