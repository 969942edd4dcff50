/*
 * Keeps one slot's image, active flag and motion cells behind a mutex and hands them out by copy,
 * the image as a shared pointer to const pixels. A frame enters through SetImage and is read back
 * through TakeSnapshot, Image or the two save methods. The display is asked to repaint only once
 * the mutex is released. The overlay settings and font are not covered by that mutex.
 */
#include "ostrevo/pipeline/camera_view.h"

#include "ostrevo/workers/station_display.h"

CameraView::CameraView(int slot, StationDisplay& display) : slot_(slot), display_(display) {}

CameraView::Snapshot CameraView::TakeSnapshot() const
{
    std::lock_guard lock(mutex_);
    return Snapshot{image_, active_, motionCells_};
}

bool CameraView::IsActive() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

std::shared_ptr<const FrameBuffer> CameraView::Image() const
{
    std::lock_guard lock(mutex_);
    return image_;
}

void CameraView::SetImage(FrameBuffer&& frame, bool repaint)
{
    // A dropped frame leaves the previous image in place and requests no repaint, whatever
    // `repaint` says.
    if (!frame.IsMeasuredOnly() && (!frame.HasPixels() || frame.size <= 0))
        return;
    auto image = std::make_shared<const FrameBuffer>(std::move(frame));
    {
        std::lock_guard lock(mutex_);
        image_.swap(image);
    }
    // The previous image is released here, outside the lock, unless a painter still
    // holds a snapshot of it.
    image.reset();
    if (repaint)
        display_.InvalidateView(slot_, false);
}

void CameraView::SetActive(bool active)
{
    std::lock_guard lock(mutex_);
    active_ = active;
}

void CameraView::Deactivate()
{
    // The flag is cleared first, so a paint caused by the request already finds the view inactive.
    SetActive(false);
    display_.InvalidateView(slot_, true);
}

void CameraView::SetMotionCells(std::vector<uint32_t> cells)
{
    std::lock_guard lock(mutex_);
    motionCells_ = std::move(cells);
}

void CameraView::ClearMotionCells()
{
    std::lock_guard lock(mutex_);
    motionCells_.clear();
}

void CameraView::SetOverlaySettings(const OverlaySettings& settings)
{
    overlay_ = settings;
    overlayFont_ = ToQFont(settings.OverlayFont);
}

std::optional<SavedFile> CameraView::SaveNewJpeg(const std::function<std::string(int counter)>& nameFor,
                                                 int quality, std::vector<uint8_t>* encoded) const
{
    // This pointer keeps the pixels alive through encoding and writing, while the mutex is free: a
    // SetImage meanwhile neither waits for the save nor changes what it stores.
    const std::shared_ptr<const FrameBuffer> image = Image();
    if (!image)
        return std::nullopt;
    return WriteNewFrameJpeg(nameFor, *image, quality, encoded);
}

bool CameraView::SaveJpegReplacing(const std::string& path, int quality, std::vector<uint8_t>* encoded) const
{
    const std::shared_ptr<const FrameBuffer> image = Image();
    return image && ReplaceWithFrameJpeg(path, *image, quality, encoded);
}

CameraViews::CameraViews(StationDisplay& display)
{
    for (int slot = 0; slot < static_cast<int>(views_.size()); ++slot)
        views_[slot] = std::make_unique<CameraView>(slot, display);
}
