#pragma once
// The station's health alarms: what the image worker, the archive keeper and the device
// setup observe goes in; once a second the window thread asks which alarms started and
// ended, and which motion events came, and anyone may take a snapshot of the alarms
// active now.
//
// Alarms, each with a start and an end:
// - no picture (the station): the video is on, and no slot has had a picture for the
//   delay: the device failed, was unplugged, is reconnecting or stalls;
// - frozen picture (a slot): pictures come, byte-identical, for the delay;
// - covered or blind (a slot): pictures come, near-uniform (picture_check.h), for the
//   delay. A uniform picture counts as covered, never as frozen: a dark or plain picture
//   may well repeat byte for byte, and the cause to name is that it shows nothing. The
//   simulated capture card's plain-colour inputs therefore raise "covered" after the
//   delay, as a card input without a camera would;
// - not recording (a slot): the archive is on for every frame and no image landed for
//   ten of the slot's periods or the delay, whichever is longer; or the static file is on
//   for every frame and was not replaced for as long. Counted only while pictures come:
//   without them the station's "no picture" names the cause;
// - disk problem (a slot): its last save failed while its disk had room (a full disk is
//   the keeper's to report and to make room on), or the disk floor deleted its images
//   still inside their retention. Ends when a save lands again and the archive holds its
//   retention again.
// A delay of 0 (or the disk alarm's switch off) turns an alarm off; an active alarm that
// is turned off ends.
//
// Motion: a slot's motion start is told at most once a minute, and its end only after a
// start that was told.
//
// Thread-safe: every member may be called from any thread; one short lock guards all.
// The clocks are injected, so tests step time instead of waiting.

#include "ostrevo/alarms/alarm_snapshot.h"
#include "ostrevo/alarms/picture_check.h"
#include "ostrevo/alarms/station_event.h"
#include "ostrevo/base/slots.h"
#include "ostrevo/settings/alarm_settings.h"

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class HealthMonitor {
public:
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::minutes kMotionStartGap{1};
    static constexpr int kNotRecordingPeriods = 10;

    // What the image worker expects of a slot, copied from the settings at its reload.
    struct SlotWatch {
        bool active = false;        // frames are taken for the slot
        bool archiveEvery = false;  // an archive image is saved for every frame
        bool staticEvery = false;   // the static file is replaced for every frame
        int64_t periodMs = 1000;    // from one frame of the slot to its next
    };
    enum class SaveKind { Archive, Static };

    explicit HealthMonitor(SteadyClock steady = {}, WallClock wall = {});

    void SetCameraNumber(int cameraNumber);
    void SetSettings(const AlarmSettings& settings);
    // Whether the video is on as the person chose it (running or being started again).
    void SetVideoOn(bool on);
    void WatchSlots(const std::array<SlotWatch, kSlotCount>& watches);

    // The image worker took a picture for the slot (checked before anything is drawn
    // on it); nothing when it could not be checked.
    void PictureTaken(int slot, const std::optional<PictureCheck>& check);
    void MotionMeasured(int slot, bool motion);
    // A save of the slot landed (path: the file) or failed (diskFull: for want of room).
    void SaveLanded(int slot, SaveKind kind, const std::string& path);
    void SaveFailed(int slot, SaveKind kind, bool diskFull);
    // The archive keeper: whether the disk floor took images of the slot still inside
    // their retention, since its archive last held its whole retention.
    void DiskFloorCut(int slot, bool cut);

    // The alarms that started and ended since the last call, and the motion events that
    // came, oldest first.
    std::vector<StationEvent> Evaluate();
    AlarmSnapshot Snapshot() const;
    // The slot's newest archived image; empty when none landed in this run.
    std::string NewestImage(int slot) const;

private:
    using Steady = std::chrono::steady_clock::time_point;
    struct SlotState {
        SlotWatch watch;
        Steady watchedSince{};
        std::optional<Steady> lastPicture;
        std::optional<uint64_t> fingerprint;
        Steady sameSince{};
        int samePictures = 0;
        std::optional<Steady> uniformSince;
        std::optional<Steady> lastArchive;
        std::optional<Steady> lastStatic;
        bool saveFailing = false;
        bool floorCut = false;
        bool motion = false;
        bool motionTold = false;
        std::optional<Steady> lastMotionStartTold;
        std::string newestImage;
    };
    // The alarm of a slot (or the station, -1) is active.
    using ActiveKey = std::pair<int, AlarmKind>;

    // The caller holds mutex_.
    bool Condition(int slot, AlarmKind kind, Steady now) const;
    bool PicturesFlow(const SlotState& slot, Steady now) const;
    bool LandedWithin(const SlotState& slot, const std::optional<Steady>& landed, Steady now) const;
    StationEvent MakeEvent(StationEventType type, int slot, std::optional<AlarmKind> kind,
                           std::chrono::system_clock::time_point time, const std::string& text) const;
    std::string AlarmText(int slot, AlarmKind kind) const;

    SteadyClock steady_;
    WallClock wall_;
    mutable std::mutex mutex_;
    int cameraNumber_ = 1;
    AlarmSettings settings_;
    bool videoOn_ = false;
    Steady videoOnSince_{};
    std::array<SlotState, kSlotCount> slots_;
    std::map<ActiveKey, ActiveAlarm> active_;
    std::vector<StationEvent> motionEvents_;
};
