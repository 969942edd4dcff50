/*
 * Turns timer expiries into camera pictures: each expiry runs one step, and once the wait counted
 * in steps is over, a frame is grabbed, oriented, measured, shown and handed to the save decision.
 * Frame work reads the slot table, a copy of the settings that a reload takes under their lock, so
 * a change in the settings reaches it only through a reload. The single-camera and multiplexed
 * paths differ in choosing the slot and routing the input, and share grabbing, processing and
 * scheduling. Every way through a continuing step arms the timer exactly once; a new early return
 * must do so too, or the ticking stops.
 */
#include "ostrevo/pipeline/frame_ticker.h"

#include "common/text_format.h"
#include "ostrevo/pipeline/camera_jpeg.h"
#include "ostrevo/pipeline/image_transforms.h"
#include "ostrevo/pipeline/tick_schedule.h"

#include <cstdio>

namespace {

constexpr int kStartDelayMs = 100;
constexpr int kIdleRetryMs = 500; // capture not running
constexpr int kNoFrameRetryMs = 100;

// Red is in the low byte and blue in the third, so this is a half-bright blue.
constexpr uint32_t kMeterIdleColor = 0x800000;
constexpr uint32_t kMeterMotionColor = 0x0000FF;   // red
constexpr uint32_t kMeterQuietColor = 0x008000;    // green

DecodeCounts::Decoded HowDecoded(const FrameBuffer& frame)
{
    // A frame decoded in full is counted as such even if it also carries a camera JPEG.
    if (!frame.IsMeasuredOnly())
        return DecodeCounts::Decoded::kFull;
    if (!frame.shown)
        return DecodeCounts::Decoded::kEighthScale;
    switch (frame.shown->denominator) {
    case 2:
        return DecodeCounts::Decoded::kShownAtHalf;
    case 4:
        return DecodeCounts::Decoded::kShownAtQuarter;
    default:
        return DecodeCounts::Decoded::kShownAtEighth;
    }
}

// Whole milliseconds, the fraction dropped: 41.9 ms gives 41.
int64_t ElapsedMs(WorkerTimer::TimePoint start, WorkerTimer::TimePoint now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
}

} // namespace

// table_ is declared before saver_ in the class, so it is already constructed when saver_ receives
// it; keep that order.
FrameTicker::FrameTicker(const Dependencies& dependencies, WorkerTimer& timer, ImageSaver::Clock clock)
    : settings_(dependencies.settings),
      capture_(dependencies.capture),
      views_(dependencies.views),
      display_(dependencies.display),
      inputPin_(dependencies.inputPin),
      health_(dependencies.health),
      timer_(timer),
      saver_(table_, dependencies.views, dependencies.settings.Stats, dependencies.display, std::move(clock))
{
    saver_.SetHealth(health_);
}

void FrameTicker::Start()
{
    // If the settings are locked elsewhere, this leaves reloadRequested_ set and the first timer
    // step tries again.
    Reload();
    timer_.Kill();
    timer_.Arm(kStartDelayMs);
}

bool FrameTicker::TimerStep()
{
    timer_.Kill();
    // Stop is looked at before reload, so a worker told to do both ends without touching the
    // settings or the display.
    if (stopRequested_)
        return false;
    if (reloadRequested_)
        Reload();
    FrameTick();
    return true;
}

bool FrameTicker::Reload()
{
    // Nothing is changed before the lock is held, so a failed reload leaves the previous table
    // whole.
    std::optional lock = settings_.Lock();
    if (!lock) {
        // Another thread holds the settings for longer than the wait: work on with the
        // copy we have and try again at the next step.
        reloadRequested_ = true;
        return false;
    }
    table_.pace = SavePace::Of(settings_);
    table_.CameraNumber = settings_.CameraNumber;
    for (int s = 0; s < kSlotCount; ++s) {
        const CameraSettings& camera = settings_.Cameras[s];
        SlotEntry& slot = table_.slots[s];
        slot.rotationDegrees = ParseDecimalLikeAtoi(camera.Rotation);
        slot.HorzFlip = camera.HorzFlip;
        slot.VertFlip = camera.VertFlip;
        slot.TriggerLevel = camera.TriggerLevel;
        slot.SaveCount = camera.SaveCount;
        slot.EnableStaticSave = camera.EnableStaticSave;
        slot.EnableStaticMotion = camera.EnableStaticMotion;
        slot.EnableArchving = camera.EnableArchving;
        slot.EnableArchiveMotion = camera.EnableArchiveMotion;
        slot.StaticPathFile = camera.StaticPathFile;
        slot.ArchivePath = camera.ArchivePath;
        slot.JpegQuality = camera.JpegQuality;

        views_[s].Deactivate();
        display_.SetMeterColor(ControlId::kMotionMeter + s, kMeterIdleColor);
        display_.SetText(ControlId::kMotionMeter + s, " ");
        display_.SetMeterPosition(ControlId::kMotionMeter + s, 0);
        display_.SetText(ControlId::kArchiveMeter + s, " ");
        display_.SetMeterPosition(ControlId::kArchiveMeter + s, 0);
        display_.SetText(ControlId::kFrameRateText + s, " ");
        display_.SetText(ControlId::kForecastText + s, " ");

        views_[s].SetOverlaySettings(OverlaySettings{camera.EnableOverlay, camera.OverlayText, camera.OverlayFont,
                                                     camera.TextColor, camera.BackgroundColor, camera.OverlayEffect,
                                                     camera.HORZ, camera.VERT});
        // The new settings may allow the camera's JPEG to be stored as it came, so each slot gets
        // another try; GrabFor sets the flag again if not.
        needsFullPictures_[s] = false;
        // No saves are pending after a reload.
        slot.staticSavesSinceMotion = camera.SaveCount;
        slot.archiveSavesSinceMotion = camera.SaveCount;
    }
    // The settings are not read below this point, so other threads need not wait for the capture
    // device calls.
    lock.reset();

    // While multiplexing, the ticks route the inputs themselves, so the user's choice is disabled
    // and not applied.
    if (table_.pace.EnableMux != 0) {
        display_.EnableControl(ControlId::kInputPinList, false);
    } else if (capture_.ListVideoInputs() > 0) {
        display_.EnableControl(ControlId::kInputPinList, true);
        if (const int selected = inputPin_.Selected(); selected != InputPinChoice::kNone)
            capture_.RouteVideoInput(selected);
    }
    tickCounter_ = 0;
    reloadRequested_ = false;
    WatchSlots();
    return true;
}

// Runs at the end of a successful reload, since it reads the freshly filled table.
void FrameTicker::WatchSlots()
{
    if (!health_)
        return;
    std::array<HealthMonitor::SlotWatch, kSlotCount> watches;
    for (int s = 0; s < kSlotCount; ++s) {
        const SlotEntry& slot = table_.slots[s];
        watches[s].active = table_.pace.IsActive(s);
        // A picture is expected every time only if saving does not depend on motion and there is a
        // path to save to; a slot that archives on motion alone may rightly save nothing for
        // hours.
        watches[s].archiveEvery = slot.EnableArchving != 0 && slot.EnableArchiveMotion == 0 && !slot.ArchivePath.empty();
        watches[s].staticEvery = slot.EnableStaticSave != 0 && slot.EnableStaticMotion == 0 && !slot.StaticPathFile.empty();
        watches[s].periodMs = table_.pace.PeriodMs();
    }
    health_->WatchSlots(watches);
}

// Called before the tick's grab. Every slot's detector is reset because all slots take their
// frames from the one device.
void FrameTicker::ForgetFramesBeforeRestart()
{
    const uint64_t starts = capture_.StartCount();
    if (starts == deviceStarts_)
        return;
    deviceStarts_ = starts;
    for (MotionDetector& detector : detectors_)
        detector.Reset();
}

void FrameTicker::FrameTick()
{
    if (!capture_.IsRunning()) {
        timer_.Arm(kIdleRetryMs);
        return;
    }
    // With ticksToWait_ at 3, the first two expiries only arm kTickMs again and the third does the
    // work. Expiries while the capture is stopped return earlier and are not counted.
    if (++tickCounter_ < ticksToWait_) {
        timer_.Arm(kTickMs);
        return;
    }
    tickCounter_ = 0;
    ForgetFramesBeforeRestart();
    const TimePoint start = timer_.Now();
    if (table_.pace.Multiplexing())
        MultiplexedPath(start);
    else
        SingleCameraPath(start);
}

void FrameTicker::SingleCameraPath(TimePoint start)
{
    const int32_t periodMs = table_.pace.TickMs();
    std::optional<FrameBuffer> frame = GrabFor(0);
    if (!frame) {
        timer_.Arm(kNoFrameRetryMs);
        return;
    }
    ProcessFrame(0, std::move(*frame));
    ScheduleNext(0, periodMs, start, true);
}

// The order matters: the current slot's frame is grabbed before the input is switched, otherwise
// it could be credited to the wrong camera. Without a frame the method returns before routing, so
// slot and input stay paired for the next attempt. A slot that is not active is still passed
// through, so that the rotation moves on.
void FrameTicker::MultiplexedPath(TimePoint start)
{
    // Read before SwitchMultiplexingOff can change the pace, so this tick is scheduled with the
    // period it began with.
    const int32_t periodMs = table_.pace.TickMs();
    const int slot = currentSlot_;
    const bool slotEnabled = table_.pace.IsActive(slot);
    std::optional<FrameBuffer> frame;
    if (slotEnabled) {
        frame = GrabFor(slot);
        if (!frame) {
            timer_.Arm(kNoFrameRetryMs);
            return;
        }
    }

    // The frame just grabbed came from the input routed at the previous tick; the next
    // input is routed now, one period before its frame is grabbed.
    const int next = NextEnabledSlot(slot);
    if (capture_.RouteVideoInput(next) == 0)
        SwitchMultiplexingOff();
    else
        currentSlot_ = next;

    if (slotEnabled)
        ProcessFrame(slot, std::move(*frame));
    else
        views_[slot].Deactivate();
    ScheduleNext(slot, periodMs, start, slotEnabled);
}

// Searches round the ring from the slot after this one, deactivating the views it skips. With four
// slots and only 0 and 2 active, slot 0 skips 1 and gives 2. If no other slot is active, the last
// advance comes back to the given slot, which is returned without being checked.
int FrameTicker::NextEnabledSlot(int slot)
{
    int next = (slot + 1) % kSlotCount;
    for (int looked = 1; looked < kSlotCount && !table_.pace.IsActive(next); ++looked) {
        views_[next].Deactivate();
        next = (next + 1) % kSlotCount;
    }
    return next;
}

void FrameTicker::SwitchMultiplexingOff()
{
    // The station stops multiplexing even when the settings cannot be had in time; the
    // shared flag then stays on until the user changes the multiplexer settings.
    if (const auto lock = settings_.Lock())
        settings_.EnableMux = 0;
    // Changed even without the lock, so the next due tick already works from the station's own
    // copy.
    table_.pace.EnableMux = 0;
    currentSlot_ = 0;
}

// Asked anew at each grab, so a remote watcher who joins gets full pictures from the next frame
// on, and the cheaper decode returns once nobody watches.
bool FrameTicker::KeepsCameraPicture(int slot) const
{
    const SlotEntry& entry = table_.slots[slot];
    const CameraView& view = views_[slot];
    return !needsFullPictures_[slot] && view.Overlay().EnableOverlay == 0 && entry.rotationDegrees == 0
           && entry.HorzFlip == 0 && entry.VertFlip == 0 && !view.Live().Watched();
}

// The pane is looked up for every frame, so a resized or hidden pane changes the decoding with the
// next grab.
std::optional<FrameBuffer> FrameTicker::GrabKeptPicture(int slot)
{
    if (!display_.ShowsPictures())
        return capture_.GrabFrameToMeasure();
    const std::optional<PictureArea> pane = display_.PaneArea(slot);
    if (!pane)
        return capture_.GrabFrame();
    // A pane the layout hides shows nothing either.
    return pane->Empty() ? capture_.GrabFrameToMeasure() : capture_.GrabFrameToShow(*pane);
}

// A frame that is only measured leaves here only after its JPEG has passed KeepsCameraJpeg;
// ProcessFrame relies on this. When the check fails, this one frame costs two grabs, and
// needsFullPictures_ spares the later ones the first of them.
std::optional<FrameBuffer> FrameTicker::GrabFor(int slot)
{
    if (!KeepsCameraPicture(slot))
        return capture_.GrabFrame();
    std::optional<FrameBuffer> frame = GrabKeptPicture(slot);
    if (!frame || !frame->IsMeasuredOnly())
        return frame;
    const BitmapInfoHeader& header = frame->header();
    if (KeepsCameraJpeg(*frame->cameraJpeg, header.biWidth, header.biHeight, table_.slots[slot].JpegQuality))
        return frame;
    // The picture is encoded again for the slot, which takes its pixels: the same picture
    // in full, and this camera's next ones straight away.
    needsFullPictures_[slot] = true;
    return capture_.GrabFrame();
}

// The order of steps is fixed: the picture is turned before it is measured, so that the motion
// cells fit what is shown, and measured before the overlay is drawn, so that changing text is not
// taken for motion. The frame is moved into the view near the end, and anything that reads it must
// come before that.
void FrameTicker::ProcessFrame(int slot, FrameBuffer&& frame)
{
    const SlotEntry& entry = table_.slots[slot];
    CameraView& view = views_[slot];

    if (health_)
        health_->PictureTaken(slot, CheckPicture(frame));
    OrientFrame(frame, entry.rotationDegrees, entry.HorzFlip != 0, entry.VertFlip != 0);
    view.SetActive(true);

    MotionDetector& detector = detectors_[slot];
    const bool measuredOnly = frame.IsMeasuredOnly();
    const int32_t level = measuredOnly ? detector.Measure(*frame.eighthScale, entry.TriggerLevel)
                                       : detector.Measure(frame, entry.TriggerLevel);
    // Reaching the trigger is enough: level 30 with a trigger of 30 is motion.
    const bool motion = level >= entry.TriggerLevel;
    if (health_)
        health_->MotionMeasured(slot, motion);
    const int meter = ControlId::kMotionMeter + slot;
    if (motion) {
        display_.SetMeterColor(meter, kMeterMotionColor);
        view.SetMotionCells(detector.Cells());
    } else {
        display_.SetMeterColor(meter, kMeterQuietColor);
        view.ClearMotionCells();
    }

    view.DrawOverlay(frame);
    const BitmapInfoHeader& header = frame.header();
    // A frame only measured needs no second check, as GrabFor has already made it with the same
    // quality.
    const bool keptAsItCame = measuredOnly
        || (frame.cameraJpeg
            && KeepsCameraJpeg(*frame.cameraJpeg, header.biWidth, header.biHeight, entry.JpegQuality));
    decodeCounts_.Count(HowDecoded(frame), keptAsItCame);
    if (const std::optional<std::string> line = decodeCounts_.Report(timer_.Now()))
        std::fprintf(stderr, "%s\n", line->c_str());
    view.SetImage(std::move(frame), true);

    display_.SetMeterPosition(meter, level);
    display_.SetText(meter, StringPrintf("Motion Detection Meter: %d", level));

    // Comes after SetImage because no frame is passed: the saver has the views to take the picture
    // from.
    saver_.DecideSaves(slot, motion, level);
}

void FrameTicker::ScheduleNext(int slot, int32_t periodMs, TimePoint start, bool showFrameRate)
{
    // Taken after all the work on the frame, so that grabbing, measuring and any saving done in
    // the tick count against the period.
    const int64_t elapsedMs = ElapsedMs(start, timer_.Now());
    const TickSchedule next = ScheduleNextTick(periodMs, elapsedMs);
    if (showFrameRate)
        saver_.ShowFrameRate(slot, elapsedMs);
    // The first wait is firstTimerMs; FrameTick arms kTickMs for each further one until this count
    // is reached.
    ticksToWait_ = next.ticksToWait;
    timer_.Arm(next.firstTimerMs);
}
