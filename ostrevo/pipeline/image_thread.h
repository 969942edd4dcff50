#pragma once
// The image worker: a thread whose one-shot timers pace the frame tick. At each due
// tick it takes the newest frame from the capture device, attributes it to a camera
// slot (switching the capture card to the next input while multiplexing), transforms,
// measures, stamps and shows it, saves it as the slot's policy says, and arms the next
// timer for the rest of the period. Everything below runs on the worker's own thread;
// other threads only post it the worker messages.

#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/capture_source.h"
#include "ostrevo/pipeline/image_saver.h"
#include "ostrevo/pipeline/input_pin_choice.h"
#include "ostrevo/pipeline/motion_detector.h"
#include "ostrevo/pipeline/slot_table.h"
#include "ostrevo/settings/station_settings.h"
#include "ostrevo/workers/station_display.h"
#include "ostrevo/workers/worker_thread.h"

#include <array>
#include <chrono>

class CImageThread final : public WorkerThread {
    Q_OBJECT

public:
    struct Parts {
        StationSettings& settings;
        CaptureSource& capture;
        CameraViews& views;
        StationDisplay& display;
        WorkerRegistry& registry;
        const InputPinChoice& inputPin;
    };

    explicit CImageThread(const Parts& parts, ImageSaver::Clock clock = [] { return std::time(nullptr); });
    ~CImageThread() override;

protected:
    void HandleStop() override;
    void HandleStart() override;
    void HandleReload() override;
    void HandleTimer() override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Copies the settings into the slot table and resets the slots' views and meters.
    // False, with the reload flag left set, when the settings could not be locked.
    bool Reload();
    void FrameTick();
    void SingleCameraPath(TimePoint start);
    void MultiplexedPath(TimePoint start);
    int NextEnabledSlot(int slot);
    void SwitchMultiplexingOff();
    void ProcessFrame(int slot, FrameBuffer&& frame);
    void ScheduleNext(int slot, int32_t periodMs, TimePoint start, bool showFrameRate);

    StationSettings& settings_;
    CaptureSource& capture_;
    CameraViews& views_;
    StationDisplay& display_;
    const InputPinChoice& inputPin_;

    SlotTable table_;
    ImageSaver saver_;
    std::array<MotionDetector, kSlotCount> detectors_;

    int32_t tickCounter_ = 0;
    int32_t ticksToWait_ = 1;
    bool stopRequested_ = false;
    bool reloadRequested_ = false;
    int currentSlot_ = 0;
};
