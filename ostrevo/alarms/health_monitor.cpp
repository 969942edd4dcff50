/*
 * Collects observations into per-slot state and turns them into alarm starts and ends. The
 * reporting methods store facts and times; alarms are judged in Evaluate, which asks Condition for
 * each kind and slot and compares the answer with active_, so an event appears only when the
 * answer changes. Motion events are made as they are measured and wait in motionEvents_ for the
 * next Evaluate. Durations use the steady clock, so a change of the system time cannot raise or
 * end an alarm; the wall clock only stamps events.
 */
#include "ostrevo/alarms/health_monitor.h"

#include <algorithm>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// However fast a slot's frames come, a picture this recent still counts as flowing.
constexpr milliseconds kLeastFreshness{10000};

// For the disk kind the result is just a switch: 1 means on, and Condition does not wait that
// second.
seconds DelayOf(const AlarmSettings& settings, AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::NoPicture:
        return seconds(settings.AlarmNoPicture);
    case AlarmKind::FrozenPicture:
        return seconds(settings.AlarmFrozen);
    case AlarmKind::Covered:
        return seconds(settings.AlarmCovered);
    case AlarmKind::NotRecording:
        return seconds(settings.AlarmNotRecording);
    case AlarmKind::Disk:
        return seconds(settings.AlarmDisk != 0 ? 1 : 0);
    }
    return seconds(0);
}

} // namespace

HealthMonitor::HealthMonitor(SteadyClock steady, WallClock wall)
    : steady_(steady ? std::move(steady) : SteadyClock([] { return std::chrono::steady_clock::now(); })),
      wall_(wall ? std::move(wall) : WallClock([] { return std::chrono::system_clock::now(); }))
{
}

void HealthMonitor::SetCameraNumber(int cameraNumber)
{
    std::lock_guard lock(mutex_);
    cameraNumber_ = cameraNumber;
}

void HealthMonitor::SetSettings(const AlarmSettings& settings)
{
    std::lock_guard lock(mutex_);
    settings_ = CheckedAlarmSettings(settings);
}

void HealthMonitor::SetVideoOn(bool on)
{
    std::lock_guard lock(mutex_);
    // Only a change from off to on restarts the count; a repeated true would otherwise keep
    // postponing "no picture".
    if (on && !videoOn_)
        videoOnSince_ = steady_();
    videoOn_ = on;
}

void HealthMonitor::WatchSlots(const std::array<SlotWatch, kSlotCount>& watches)
{
    std::lock_guard lock(mutex_);
    const Steady now = steady_();
    for (int s = 0; s < kSlotCount; ++s) {
        SlotState& slot = slots_[s];
        const SlotWatch& watch = watches[s];
        // A changed expectation gives the slot a fresh window to land a save in. Handing over the
        // same values again must not, or frequent reloads would hold "not recording" back.
        if (watch.active != slot.watch.active || watch.archiveEvery != slot.watch.archiveEvery
            || watch.staticEvery != slot.watch.staticEvery || watch.periodMs != slot.watch.periodMs)
            slot.watchedSince = now;
        slot.watch = watch;
    }
}

void HealthMonitor::PictureTaken(int slot, const std::optional<PictureCheck>& check)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    const Steady now = steady_();
    SlotState& state = slots_[slot];
    // Asked before lastPicture is updated, or the gap would no longer show. After a gap the
    // recording window starts anew, since nothing could be saved while no pictures came.
    if (!PicturesFlow(state, now))
        state.watchedSince = std::max(state.watchedSince, now);
    state.lastPicture = now;
    // An unchecked picture still counts as flowing but breaks any frozen or uniform run, because
    // nothing is known of its content.
    if (!check) {
        state.fingerprint.reset();
        state.samePictures = 0;
        state.uniformSince.reset();
        return;
    }
    // An empty fingerprint equals no value, so the first checked picture starts a run of one.
    if (state.fingerprint == check->fingerprint) {
        ++state.samePictures;
    } else {
        state.fingerprint = check->fingerprint;
        state.sameSince = now;
        state.samePictures = 1;
    }
    if (!check->uniform)
        state.uniformSince.reset();
    else if (!state.uniformSince)
        state.uniformSince = now;
}

void HealthMonitor::MotionMeasured(int slot, bool motion)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    SlotState& state = slots_[slot];
    const Steady now = steady_();
    if (motion && !state.motion) {
        // Measured from the last start told, not the last one seen. Starts at 0, 30 and 60 s: the
        // first and third are told, the second and its end are not.
        if (!state.lastMotionStartTold || now - *state.lastMotionStartTold >= kMotionStartGap) {
            state.lastMotionStartTold = now;
            state.motionTold = true;
            motionEvents_.push_back(MakeEvent(StationEventType::MotionStart, slot, std::nullopt, wall_(),
                                              "Camera " + EventCameraName(cameraNumber_, slot) + ": motion"));
        }
    } else if (!motion && state.motion && state.motionTold) {
        state.motionTold = false;
        motionEvents_.push_back(MakeEvent(StationEventType::MotionEnd, slot, std::nullopt, wall_(),
                                          "Camera " + EventCameraName(cameraNumber_, slot) + ": motion ended"));
    }
    // Updated even when nothing was told, so the next call compares with what was really measured.
    state.motion = motion;
}

void HealthMonitor::SaveLanded(int slot, SaveKind kind, const std::string& path)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    SlotState& state = slots_[slot];
    // A landed save of either kind clears the failure, whichever kind had failed.
    state.saveFailing = false;
    if (kind == SaveKind::Archive) {
        state.lastArchive = steady_();
        state.newestImage = path;
    } else {
        state.lastStatic = steady_();
    }
}

void HealthMonitor::SaveFailed(int slot, SaveKind, bool diskFull)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    // A failure on a full disk leaves the flag as it was: it neither raises the alarm nor ends one
    // raised by an earlier failure.
    if (!diskFull)
        slots_[slot].saveFailing = true;
}

void HealthMonitor::DiskFloorCut(int slot, bool cut)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    std::lock_guard lock(mutex_);
    slots_[slot].floorCut = cut;
}

bool HealthMonitor::PicturesFlow(const SlotState& slot, Steady now) const
{
    // Two periods, but at least 10 s: a period of 1000 ms gives 10 s, one of 30000 ms gives 60 s.
    const milliseconds freshness = std::max(milliseconds(2 * slot.watch.periodMs), kLeastFreshness);
    return slot.lastPicture && now - *slot.lastPicture < freshness;
}

bool HealthMonitor::LandedWithin(const SlotState& slot, const std::optional<Steady>& landed, Steady now) const
{
    // The longer of the two counts: with a period of 60 s and a delay of 120 s the window is 600
    // s.
    const milliseconds window = std::max(milliseconds(kNotRecordingPeriods * slot.watch.periodMs),
                                         milliseconds(DelayOf(settings_, AlarmKind::NotRecording)));
    // Counts from the latest of the three, so a slot that never landed a save is measured from
    // when its watch or the video began.
    const Steady since = std::max({slot.watchedSince, videoOnSince_, landed.value_or(Steady{})});
    return now - since < window;
}

// Tells whether the alarm should be active now, without changing anything. A delay of 0 answers
// false, which is how Evaluate comes to end an alarm that was turned off.
bool HealthMonitor::Condition(int slot, AlarmKind kind, Steady now) const
{
    const seconds delay = DelayOf(settings_, kind);
    if (delay.count() <= 0)
        return false;
    if (kind == AlarmKind::NoPicture) {
        if (!videoOn_)
            return false;
        // Starts from when the video came on, so a device that never delivers is still noticed. A
        // picture for any slot moves it forward.
        Steady lastPicture = videoOnSince_;
        bool anyActive = false;
        for (const SlotState& state : slots_) {
            anyActive = anyActive || state.watch.active;
            if (state.lastPicture)
                lastPicture = std::max(lastPicture, *state.lastPicture);
        }
        return anyActive && now - lastPicture >= delay;
    }

    // Indexing is valid only from here on: "no picture" is asked with slot -1 and has returned
    // above.
    const SlotState& state = slots_[slot];
    if (!state.watch.active)
        return false;
    // A failed save is news while saves are tried; the disk floor's cut lasts until the
    // archive holds its retention again, whether the video runs or not.
    if (kind == AlarmKind::Disk)
        return (videoOn_ && state.saveFailing) || state.floorCut;
    if (!videoOn_ || !PicturesFlow(state, now))
        return false;
    switch (kind) {
    case AlarmKind::FrozenPicture:
        // Two equal pictures are the minimum. With a long period a single picture can be older
        // than the delay without anything having repeated.
        return state.fingerprint && state.samePictures >= 2 && !state.uniformSince && now - state.sameSince >= delay;
    case AlarmKind::Covered:
        return state.uniformSince && now - *state.uniformSince >= delay;
    case AlarmKind::NotRecording:
        // The delay is not compared here because LandedWithin already takes it into its window.
        // Either overdue file is enough.
        return (state.watch.archiveEvery && !LandedWithin(state, state.lastArchive, now))
            || (state.watch.staticEvery && !LandedWithin(state, state.lastStatic, now));
    default:
        return false;
    }
}

std::string HealthMonitor::AlarmText(int slot, AlarmKind kind) const
{
    std::string text = "Camera " + EventCameraName(cameraNumber_, slot) + ": " + AlarmTitle(kind);
    if (kind == AlarmKind::Disk && slot >= 0) {
        // When both causes hold, the failed save is the one named.
        text += slots_[slot].saveFailing ? " (an image could not be saved, with room on the disk)"
                                         : " (the disk floor deleted images inside their retention)";
    }
    return text;
}

StationEvent HealthMonitor::MakeEvent(StationEventType type, int slot, std::optional<AlarmKind> kind,
                                      std::chrono::system_clock::time_point time, const std::string& text) const
{
    StationEvent event;
    event.type = type;
    event.alarm = kind;
    event.cameraNumber = cameraNumber_;
    event.slot = slot;
    event.text = text;
    event.time = time;
    // Station events have slot -1 and carry no image.
    if (slot >= 0 && slot < kSlotCount)
        event.image = slots_[slot].newestImage;
    return event;
}

std::vector<StationEvent> HealthMonitor::Evaluate()
{
    std::lock_guard lock(mutex_);
    const Steady now = steady_();
    const std::chrono::system_clock::time_point wall = wall_();
    std::vector<StationEvent> events = std::move(motionEvents_);
    // A moved-from vector has no guaranteed content, so it is emptied before new motion events
    // collect.
    motionEvents_.clear();
    for (const AlarmKind kind : kAllAlarmKinds) {
        // The station's kind runs the loop once, with slot -1.
        const int first = kind == AlarmKind::NoPicture ? -1 : 0;
        const int last = kind == AlarmKind::NoPicture ? -1 : kSlotCount - 1;
        for (int slot = first; slot <= last; ++slot) {
            const bool condition = Condition(slot, kind, now);
            const auto found = active_.find({slot, kind});
            if (condition && found == active_.end()) {
                const ActiveAlarm alarm{kind, slot, wall, AlarmText(slot, kind)};
                active_.emplace(ActiveKey{slot, kind}, alarm);
                events.push_back(MakeEvent(StationEventType::AlarmStart, slot, kind, wall, alarm.text));
            } else if (!condition && found != active_.end()) {
                // Built from the text stored at the start, so the ending names the same cause even
                // if the state or camera number has changed since.
                events.push_back(
                    MakeEvent(StationEventType::AlarmEnd, slot, kind, wall, found->second.text + " ended"));
                active_.erase(found);
            }
        }
    }
    return events;
}

AlarmSnapshot HealthMonitor::Snapshot() const
{
    std::lock_guard lock(mutex_);
    AlarmSnapshot snapshot;
    // The map is ordered by slot and then kind, so each list comes out in the order of the
    // enumerators.
    for (const auto& [key, alarm] : active_) {
        if (key.first < 0)
            snapshot.station.push_back(alarm);
        else
            snapshot.slots[key.first].push_back(alarm);
    }
    return snapshot;
}

std::string HealthMonitor::NewestImage(int slot) const
{
    std::lock_guard lock(mutex_);
    return slot >= 0 && slot < kSlotCount ? slots_[slot].newestImage : std::string();
}
