#pragma once
// The model behind one slot's view: the slot's latest processed image, its active flag,
// the motion cells to mark and the overlay settings. The image worker writes it; the
// window paints from a snapshot. The image is shared with snapshots, so replacing it
// never frees pixels a painter is still reading.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/base/slots.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/pipeline/live_picture.h"
#include "ostrevo/pipeline/overlay_renderer.h"
#include "ostrevo/pipeline/overlay_settings.h"

#include <QFont>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class StationDisplay;

class CameraView {
public:
    CameraView(int slot, StationDisplay& display);

    struct Snapshot {
        std::shared_ptr<const FrameBuffer> image; // null until the first image
        bool active = true;
        std::vector<uint32_t> motionCells;
    };
    // Any thread.
    Snapshot TakeSnapshot() const;
    bool IsActive() const;
    std::shared_ptr<const FrameBuffer> Image() const;

    // Image worker thread. A frame without pixels or with a size <= 0 is ignored, unless
    // it is only measured (its camera's JPEG is what a save stores); otherwise the view takes it over and, with repaint, the view repaints without
    // erasing.
    void SetImage(FrameBuffer&& frame, bool repaint);
    void SetActive(bool active);
    // Active flag cleared and the view repainted with erasing.
    void Deactivate();
    void SetMotionCells(std::vector<uint32_t> cells);
    void ClearMotionCells();
    // Copies the overlay settings and builds the view's own font from the slot's font.
    void SetOverlaySettings(const OverlaySettings& settings);
    const OverlaySettings& Overlay() const { return overlay_; }
    const QFont& OverlayFont() const { return overlayFont_; }

    // The local time the overlay's time, weekday and date are formatted from, read once
    // per stamped frame; the wall clock's local time unless replaced (tests).
    using LocalTimeClock = std::function<std::tm()>;
    void SetOverlayClock(LocalTimeClock clock);

    // Stamps the overlay onto the frame in place (image worker thread). With the
    // overlay off, or a frame that is not a plain bitmap of 8 to 32 bits, nothing
    // happens.
    void DrawOverlay(FrameBuffer& frame) const;
    // Writes the current image as a new JPEG file under the first free name of
    // nameFor(0), nameFor(1), ... (WriteNewFrameJpeg); the file that landed, or empty
    // when nothing was saved (image worker thread).
    // With `encoded`, the file's bytes are also kept there.
    std::optional<SavedFile> SaveNewJpeg(const std::function<std::string(int counter)>& nameFor, int quality,
                                         std::vector<uint8_t>* encoded = nullptr) const;
    // The same, written beside the file and renamed over it, so that readers of the file
    // never see a half-written image (image worker thread).
    bool SaveJpegReplacing(const std::string& path, int quality, std::vector<uint8_t>* encoded = nullptr) const;

    // The slot's newest picture for remote viewers (any thread).
    LivePicture& Live() const { return live_; }

    int Slot() const { return slot_; }

private:
    int slot_;
    StationDisplay& display_;

    mutable std::mutex mutex_;
    std::shared_ptr<const FrameBuffer> image_;
    bool active_ = true;
    std::vector<uint32_t> motionCells_;
    mutable LivePicture live_;

    // Written and read on the image worker thread only.
    OverlaySettings overlay_;
    QFont overlayFont_;
    LocalTimeClock overlayClock_;
    mutable OverlayRenderer overlayRenderer_;
};

// The eight views of a station, one per slot.
class CameraViews {
public:
    explicit CameraViews(StationDisplay& display);
    CameraView& operator[](int slot) { return *views_.at(slot); }
    const CameraView& operator[](int slot) const { return *views_.at(slot); }

private:
    std::array<std::unique_ptr<CameraView>, kSlotCount> views_;
};
