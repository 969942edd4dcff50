#pragma once
// All active slots in one picture, for the remote view's grid stream: browsers open only
// about six streams to one station, so a page of more cameras watches them through one.
// The grid is composed from the pictures the slots' views hold, scaled into cells of
// 320 x 240 in two columns, and encoded once per grid picture for every viewer, only
// while someone watches.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/live_picture.h"

#include <atomic>
#include <optional>
#include <thread>

// The grid of the slots that are active and hold a picture; nothing when none does. Any
// thread.
std::optional<FrameBuffer> ComposeSlotGrid(const CameraViews& views);

// Publishes the grid as a JPEG five times a second while someone watches it, on a thread
// of its own that ends with the object.
class SlotGridPublisher {
public:
    static constexpr std::chrono::milliseconds kPeriod{200};
    static constexpr int kQuality = 75;

    explicit SlotGridPublisher(const CameraViews& views);
    ~SlotGridPublisher();
    SlotGridPublisher(const SlotGridPublisher&) = delete;
    SlotGridPublisher& operator=(const SlotGridPublisher&) = delete;

    LivePicture& Picture() { return picture_; }

private:
    const CameraViews& views_;
    LivePicture picture_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
