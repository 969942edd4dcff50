#include "ostrevo/pipeline/image_saver.h"

#include "common/archive_layout.h"
#include "common/motion_index.h"
#include "common/text_format.h"
#include "ostrevo/alarms/disk_room.h"
#include "ostrevo/alarms/health_monitor.h"
#include "ostrevo/base/archive_stats.h"
#include "ostrevo/workers/station_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ImageSaver::ImageSaver(SlotTable& table, CameraViews& views, ArchiveStats& stats, StationDisplay& display, Clock clock)
    : table_(table), views_(views), stats_(stats), display_(display), clock_(std::move(clock))
{
}

void ImageSaver::DecideSaves(int slot, bool motion, int32_t motionLevel)
{
    SlotEntry& entry = table_.slots.at(slot);
    frameMotion_.at(slot) = {motionLevel, motion};
    if (motion) {
        entry.staticSavesSinceMotion = 0;
        entry.archiveSavesSinceMotion = 0;
    }

    // While someone watches the slot, the first file saved keeps its bytes for them.
    const LivePicture& live = views_[slot].Live();
    std::vector<uint8_t> encoded;
    const auto keep = [&]() { return live.Watched() && encoded.empty() ? &encoded : nullptr; };

    if (entry.EnableStaticMotion != 0) {
        if (entry.EnableStaticSave != 0 && entry.staticSavesSinceMotion < entry.SaveCount) {
            ReportStatic(slot, views_[slot].SaveJpegReplacing(entry.StaticPathFile, entry.JpegQuality, keep()));
            ++entry.staticSavesSinceMotion;
        }
    } else if (entry.EnableStaticSave != 0) {
        ReportStatic(slot, views_[slot].SaveJpegReplacing(entry.StaticPathFile, entry.JpegQuality, keep()));
    }

    if (entry.EnableArchiveMotion != 0) {
        if (entry.EnableArchving != 0 && entry.archiveSavesSinceMotion < entry.SaveCount) {
            SaveArchiveImage(slot, keep());
            ++entry.archiveSavesSinceMotion;
        }
    } else if (entry.EnableArchving != 0) {
        SaveArchiveImage(slot, keep());
    }

    if (live.Watched())
        PublishLive(slot, std::move(encoded));
}

void ImageSaver::PublishLive(int slot, std::vector<uint8_t> encoded)
{
    // Neither file was saved this frame: the picture is encoded for the watchers alone.
    if (encoded.empty()) {
        const std::shared_ptr<const FrameBuffer> image = views_[slot].Image();
        std::optional<std::vector<uint8_t>> bytes;
        if (image)
            bytes = EncodeFrameJpeg(*image, table_.slots.at(slot).JpegQuality);
        if (!bytes)
            return;
        encoded = std::move(*bytes);
    }
    views_[slot].Live().Publish(std::move(encoded));
}

void ImageSaver::SaveArchiveImage(int slot, std::vector<uint8_t>* encoded)
{
    const SlotEntry& entry = table_.slots.at(slot);
    // No folder means no archive: the listings of such a slot are empty too, so the
    // keeper never counts or deletes what a save here would have put in "/".
    if (entry.ArchivePath.empty())
        return;
    const auto timeValue = static_cast<uint32_t>(clock_());
    NextCounter& next = nextCounters_.at(slot);
    const int firstCounter = next.timeValue == timeValue ? next.counter : 0;
    int counterTried = firstCounter;
    const std::optional<SavedFile> saved = views_[slot].SaveNewJpeg(
        [&](int counter) {
            counterTried = firstCounter + counter;
            return ArchiveFileName(entry.ArchivePath, timeValue, counterTried, table_.CameraNumber, slot);
        },
        entry.JpegQuality, encoded);
    ReportArchive(slot, saved);
    // Only a file that landed whole is part of the archive.
    if (saved) {
        stats_.RecordSavedFile(slot, saved->sizeBytes);
        next = {timeValue, counterTried + 1};
        // After the image has its name, so a record always names an image that landed;
        // a record that cannot be written (a full disk) only leaves the image unmarked.
        const FrameMotion& frame = frameMotion_.at(slot);
        AppendMotionRecord(entry.ArchivePath, table_.CameraNumber, slot,
                           {timeValue, static_cast<uint32_t>(counterTried),
                            static_cast<uint8_t>(std::clamp(frame.level, 0, 255)), frame.motion});
    }
}

void ImageSaver::ReportStatic(int slot, bool landed)
{
    if (!health_)
        return;
    const std::string& path = table_.slots.at(slot).StaticPathFile;
    if (landed)
        health_->SaveLanded(slot, HealthMonitor::SaveKind::Static, path);
    else
        health_->SaveFailed(slot, HealthMonitor::SaveKind::Static, DiskFullAt(FolderOf(path)));
}

void ImageSaver::ReportArchive(int slot, const std::optional<SavedFile>& saved)
{
    if (!health_)
        return;
    if (saved)
        health_->SaveLanded(slot, HealthMonitor::SaveKind::Archive, saved->path);
    else
        health_->SaveFailed(slot, HealthMonitor::SaveKind::Archive, DiskFullAt(table_.slots.at(slot).ArchivePath));
}

void ImageSaver::ShowFrameRate(int slot, int64_t elapsedMs)
{
    // The time one camera waits between its frames, in seconds, taking every tick of the
    // turn to last as long as this one did, and at least its period.
    const SavePace& pace = table_.pace;
    double waitSeconds =
        static_cast<double>(std::max<int64_t>(elapsedMs, pace.TickMs())) * 0.001 * pace.TicksPerTurn();

    // A zero (or nonsensical) wait has no rate; it reads as zero rather than infinity.
    double framesPerSecond = 0.0;
    if (waitSeconds > 0.0 && std::isfinite(waitSeconds))
        framesPerSecond = 1.0 / waitSeconds;
    else
        waitSeconds = 0.0;

    display_.SetText(ControlId::kFrameRateText + slot,
                     StringPrintf("Frame Rate [%.2f FPS] [%.2f Delta]", framesPerSecond, waitSeconds));
}
