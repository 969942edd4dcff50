#pragma once
// The save policy of the image worker: after each processed frame it writes the slot's
// static file and/or the next archive file from the image the slot's view holds, keeps
// ArchiveStats in step, and writes the slot's frame-rate text. Image worker thread only.

#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/slot_table.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

class ArchiveStats;
class HealthMonitor;
class StationDisplay;

class ImageSaver {
public:
    using Clock = std::function<std::time_t()>;

    ImageSaver(SlotTable& table, CameraViews& views, ArchiveStats& stats, StationDisplay& display,
               Clock clock = [] { return std::time(nullptr); });

    // While someone watches the slot, also publishes the frame's picture to the view's
    // LivePicture: the bytes of a file saved, else the frame encoded once for them.
    // The level is what the motion detector measured for the frame; an archive save
    // records it in the folder's motion index.
    void DecideSaves(int slot, bool motion, int32_t motionLevel = 0);
    // With `encoded`, the saved file's bytes are also kept there.
    void SaveArchiveImage(int slot, std::vector<uint8_t>* encoded = nullptr);
    void ShowFrameRate(int slot, int64_t elapsedMs);
    // Told whether each save landed; none unless set.
    void SetHealth(HealthMonitor* health) { health_ = health; }

private:
    // A failed save is told apart by whether the disk was full.
    void ReportStatic(int slot, bool landed);
    void ReportArchive(int slot, const std::optional<SavedFile>& saved);

    void PublishLive(int slot, std::vector<uint8_t> encoded);

    // Where the search for a free archive name starts: the counter after the last one
    // this slot used in the same second, so each save finds its name at the first try.
    struct NextCounter {
        uint32_t timeValue = 0;
        int counter = 0;
    };

    SlotTable& table_;
    CameraViews& views_;
    ArchiveStats& stats_;
    StationDisplay& display_;
    Clock clock_;
    HealthMonitor* health_ = nullptr;
    std::array<NextCounter, kSlotCount> nextCounters_{};
    // The motion of the frame each slot's view holds, as DecideSaves was told it.
    struct FrameMotion {
        int32_t level = 0;
        bool motion = false;
    };
    std::array<FrameMotion, kSlotCount> frameMotion_{};
};
