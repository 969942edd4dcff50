#pragma once
// What the image worker does, apart from its thread: at each due tick it takes the
// newest frame from the capture device (only measured, from a 1/8-scale decode of the
// camera's JPEG, while nothing draws on it, turns it, shows it or encodes it and the
// camera's picture is stored as it came; while its pane shows it, measured on the
// camera's JPEG decoded at the scale that covers the pane; decoded in full otherwise), attributes it to a camera slot (switching the
// capture card to the next input while multiplexing), transforms, measures, stamps and
// shows it, saves it as the slot's policy says, and arms the next timer for the rest of
// the period. The worker's thread calls every member on that thread, and the timer it
// is given runs TimerStep when it expires; a test calls them on its own thread with a
// timer of its own.

#include "ostrevo/alarms/health_monitor.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/decode_counts.h"
#include "ostrevo/base/capture_source.h"
#include "ostrevo/pipeline/image_saver.h"
#include "ostrevo/pipeline/input_pin_choice.h"
#include "ostrevo/pipeline/motion_detector.h"
#include "ostrevo/pipeline/slot_table.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/workers/station_display.h"
#include "ostrevo/workers/worker_timer.h"

#include <array>

class FrameTicker {
public:
    struct Dependencies {
        StationSettings& settings;
        CaptureSource& capture;
        CameraViews& views;
        StationDisplay& display;
        const InputPinChoice& inputPin;
        // Told of every picture, motion measure and save; none in tests that look at
        // other things.
        HealthMonitor* health = nullptr;
    };

    FrameTicker(const Dependencies& dependencies, WorkerTimer& timer, ImageSaver::Clock clock);

    // The stop and reload messages only set flags; the next timer step acts on them.
    void RequestStop() { stopRequested_ = true; }
    void RequestReload() { reloadRequested_ = true; }
    // The start message: reloads and arms the first tick.
    void Start();
    // The step run when the timer expires. False, with no timer armed, when the
    // worker is to end.
    bool TimerStep();

private:
    using TimePoint = WorkerTimer::TimePoint;

    // Copies the settings into the slot table and resets the slots' views and meters.
    // False, with the reload flag left set, when the settings could not be locked.
    bool Reload();
    void FrameTick();
    void SingleCameraPath(TimePoint start);
    void MultiplexedPath(TimePoint start);
    int NextEnabledSlot(int slot);
    void SwitchMultiplexingOff();
    // The slot's frame, only measured (and shown scaled in its pane) when
    // KeepsCameraPicture(slot) and its camera's picture is stored as it came, in full
    // otherwise.
    std::optional<FrameBuffer> GrabFor(int slot);
    // Whether nothing draws on the slot's picture, turns it or sends it to a remote
    // watcher, so that a camera JPEG needs pixels only for its pane.
    bool KeepsCameraPicture(int slot) const;
    // Such a frame: only measured while its pane is not on the screen, with a picture
    // scaled to the pane while it is, in full where the display does not know its pane.
    std::optional<FrameBuffer> GrabKeptPicture(int slot);
    void ProcessFrame(int slot, FrameBuffer&& frame);
    void ScheduleNext(int slot, int32_t periodMs, TimePoint start, bool showFrameRate);
    // Tells the health monitor what each slot is expected to deliver.
    void WatchSlots();
    // A device that started again since the last tick: no slot compares its next frame
    // with one from before the start, so a reconnect is never motion.
    void ForgetFramesBeforeRestart();

    StationSettings& settings_;
    CaptureSource& capture_;
    CameraViews& views_;
    StationDisplay& display_;
    const InputPinChoice& inputPin_;
    HealthMonitor* health_;
    WorkerTimer& timer_;

    SlotTable table_;
    ImageSaver saver_;
    std::array<MotionDetector, kSlotCount> detectors_;
    // Slots whose camera's pictures were found not to be stored as they came (another
    // form, or finer than the slot's quality): decoded in full until the next reload.
    std::array<bool, kSlotCount> needsFullPictures_{};
    DecodeCounts decodeCounts_;

    int32_t tickCounter_ = 0;
    int32_t ticksToWait_ = 1;
    bool stopRequested_ = false;
    bool reloadRequested_ = false;
    int currentSlot_ = 0;
    uint64_t deviceStarts_ = 0;
};
