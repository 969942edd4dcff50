// The health alarms' rules on a stepped clock: when each alarm starts and ends, what
// turns one off, and how motion events are thinned.

#include "ostrevo/alarms/health_monitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using std::chrono::seconds;

// The fingerprint of a picture that never changes. The other lambdas pass the current second as
// the fingerprint, so theirs differs from one second to the next; where they end an alarm built
// with this one, the second is already past 60.
constexpr uint64_t kSamePicture = 7;

// A monitor of camera 3 that watches slot 1 (B), with time that moves just when a test calls
// Second(). Minutes of alarm delay pass without any waiting, and the events of all steps gather in
// one list.
struct Rig {
    // Stands above the monitor because members are initialised in this order, so the clock has its
    // value before anything can read it.
    std::chrono::steady_clock::time_point now{seconds(1000)};
    // The first function is the clock that Second() moves on. The second, the time of day, stands
    // still throughout, so the delays the tests see can come only from the first.
    HealthMonitor monitor{[this] { return now; },
                          [] { return std::chrono::system_clock::time_point(seconds(1'800'000'000)); }};
    std::vector<StationEvent> events;

    explicit Rig(HealthMonitor::SlotWatch watch = {true, false, false, 1000})
    {
        monitor.SetCameraNumber(3);
        // The video starts here, at second 0 of the test, which is where the delay of the
        // missing-picture alarm counts from.
        monitor.SetVideoOn(true);
        std::array<HealthMonitor::SlotWatch, kSlotCount> watches{};
        // Only slot 1 gets the watch under test; the others keep a default one.
        watches[1] = watch;
        monitor.WatchSlots(watches);
    }
    // One second passes with what happens in it; the alarms are looked at after it.
    void Second(const std::function<void(int second)>& happens, int second)
    {
        // The clock moves before anything happens, so a picture of second 5 carries the time of
        // second 5 and is judged at that same time.
        now += seconds(1);
        // Lets a test pass an empty function for seconds in which nothing happens.
        if (happens)
            happens(second);
        for (StationEvent& event : monitor.Evaluate())
            events.push_back(std::move(event));
    }
    // Runs seconds first..last; the second at which the first event came, or -1.
    int RunUntilEvent(int first, int last, const std::function<void(int second)>& happens)
    {
        // Events of earlier calls stay in the list, so just those added from here on end the loop.
        const size_t before = events.size();
        for (int second = first; second <= last; ++second) {
            Second(happens, second);
            if (events.size() > before)
                return second;
        }
        return -1;
    }
};

// One alarm from its cause to its end. The builds function runs each second until the first event,
// and the ends function runs each second after that.
struct AlarmCase {
    const char* name;
    HealthMonitor::SlotWatch watch;
    // What happens in each second while the alarm builds up, and after it, to end it.
    std::function<void(HealthMonitor&, int second)> builds;
    std::function<void(HealthMonitor&, int second)> ends;
    AlarmKind kind;
    // -1 for an alarm of the station as a whole, which the snapshot lists apart from the slots'
    // alarms.
    int slot;
    // The second of the first look that sees the alarm: the delay counts from the first
    // picture (second 1) for the slot's alarms, from the video's start for the station's.
    int startSecond;
};

// Reports a picture for slot 1, the slot that Rig watches.
void Picture(HealthMonitor& monitor, uint64_t fingerprint, bool uniform)
{
    monitor.PictureTaken(1, PictureCheck{fingerprint, uniform});
}

class AlarmRules : public ::testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmRules, StartsAfterItsDelayAndEndsWhenItsCauseGoes)
{
    const AlarmCase& c = GetParam();
    Rig rig(c.watch);
    // 200 seconds leave room beyond the latest start in the table, which is 66. An alarm that
    // never comes gives -1 and fails the next check.
    const int started = rig.RunUntilEvent(1, 200, [&](int second) { c.builds(rig.monitor, second); });
    // The exact second is compared, so an alarm that comes one second early fails as well as one
    // that comes late.
    ASSERT_EQ(started, c.startSecond);
    ASSERT_EQ(rig.events.size(), 1u);
    const StationEvent& start = rig.events.back();
    EXPECT_EQ(start.type, StationEventType::AlarmStart);
    EXPECT_EQ(start.alarm, c.kind);
    EXPECT_EQ(start.slot, c.slot);

    const AlarmSnapshot active = rig.monitor.Snapshot();
    // The reference points into the local snapshot, which must therefore stay a named variable for
    // as long as the list is used.
    const std::vector<ActiveAlarm>& listed = c.slot < 0 ? active.station : active.slots[c.slot];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].kind, c.kind);
    EXPECT_EQ(listed[0].text, start.text);

    // The end has to come within five seconds of the cause going; no alarm waits out its start
    // delay again before it ends.
    const int ended = rig.RunUntilEvent(started + 1, started + 5, [&](int second) { c.ends(rig.monitor, second); });
    ASSERT_NE(ended, -1);
    EXPECT_EQ(rig.events.back().type, StationEventType::AlarmEnd);
    EXPECT_EQ(rig.events.back().alarm, c.kind);
    EXPECT_TRUE(rig.monitor.Snapshot().Empty());
}

// In these watches the second value turns the archive on, the third the static file, and the last
// is the save period in milliseconds.
const HealthMonitor::SlotWatch kPlain{true, false, false, 1000};
const HealthMonitor::SlotWatch kArchiving{true, true, false, 1000};
const HealthMonitor::SlotWatch kSlowArchiving{true, true, false, 6000};
const HealthMonitor::SlotWatch kStaticFile{true, false, true, 1000};

// The start seconds follow from the delays. Without pictures the alarm comes 30 s after the
// video's start, at 30. A frozen or covered picture needs 60 s from the first picture at second 1,
// so 61. Missing saves need 30 s from that picture, so 31. The disk alarms have no delay and start
// in the second of their cause.
INSTANTIATE_TEST_SUITE_P(
    EachAlarm, AlarmRules,
    ::testing::Values(
        AlarmCase{"NoPicture", kPlain, [](HealthMonitor&, int) {},
                  [](HealthMonitor& m, int s) { Picture(m, s, false); }, AlarmKind::NoPicture, -1, 30},
        AlarmCase{"FrozenPicture", kPlain, [](HealthMonitor& m, int) { Picture(m, kSamePicture, false); },
                  [](HealthMonitor& m, int s) { Picture(m, s, false); }, AlarmKind::FrozenPicture, 1, 61},
        AlarmCase{"CoveredChangingNoise", kPlain, [](HealthMonitor& m, int s) { Picture(m, s, true); },
                  [](HealthMonitor& m, int s) { Picture(m, s, false); }, AlarmKind::Covered, 1, 61},
        // A plain picture that never changes (a lens cap, a plain-colour input) is covered,
        // not frozen.
        AlarmCase{"CoveredAndIdentical", kPlain, [](HealthMonitor& m, int) { Picture(m, kSamePicture, true); },
                  [](HealthMonitor& m, int s) { Picture(m, s, false); }, AlarmKind::Covered, 1, 61},
        AlarmCase{"NotRecordingArchive", kArchiving, [](HealthMonitor& m, int s) { Picture(m, s, false); },
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      // Pictures alone went on all through the alarm without ending it. The landed
                      // save is what does.
                      m.SaveLanded(1, HealthMonitor::SaveKind::Archive, "/archive/1.jpg");
                  },
                  AlarmKind::NotRecording, 1, 31},
        // Ten periods of 6 s are longer than the 30 s delay.
        AlarmCase{"NotRecordingSlowArchive", kSlowArchiving,
                  [](HealthMonitor& m, int s) {
                      // The first picture comes at second 6 and not at 1. Ten periods of 6 s are
                      // 60 s, which puts the start at 66.
                      if (s % 6 == 0)
                          Picture(m, s, false);
                  },
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      m.SaveLanded(1, HealthMonitor::SaveKind::Archive, "/archive/1.jpg");
                  },
                  AlarmKind::NotRecording, 1, 66},
        AlarmCase{"NotRecordingStaticFile", kStaticFile, [](HealthMonitor& m, int s) { Picture(m, s, false); },
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      m.SaveLanded(1, HealthMonitor::SaveKind::Static, "/cam.jpg");
                  },
                  AlarmKind::NotRecording, 1, 31},
        AlarmCase{"DiskSaveFailed", kArchiving,
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      m.SaveLanded(1, HealthMonitor::SaveKind::Archive, "/archive/1.jpg");
                      // One failure is enough, even though a save landed just before it in the
                      // same second and in each second before that. The alarm starts at once, at
                      // second 5.
                      if (s == 5)
                          m.SaveFailed(1, HealthMonitor::SaveKind::Archive, false);
                  },
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      // The next save that lands ends the alarm.
                      m.SaveLanded(1, HealthMonitor::SaveKind::Archive, "/archive/2.jpg");
                  },
                  AlarmKind::Disk, 1, 5},
        AlarmCase{"DiskFloorCut", kPlain,
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      // The cut is reported each second, false at first and true from second 3,
                      // and the alarm follows in that same second.
                      m.DiskFloorCut(1, s >= 3);
                  },
                  [](HealthMonitor& m, int s) {
                      Picture(m, s, false);
                      m.DiskFloorCut(1, false);
                  },
                  AlarmKind::Disk, 1, 3}),
    [](const ::testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

TEST(HealthMonitor, AFullDiskIsNoDiskAlarm)
{
    Rig rig(kArchiving);
    rig.RunUntilEvent(1, 5, [&](int s) {
        Picture(rig.monitor, s, false);
        // The last argument marks the failure as one of a full disk. The DiskSaveFailed case
        // passes false there and gets its alarm in the very second of the failure, so five seconds
        // are enough to show the difference.
        rig.monitor.SaveFailed(1, HealthMonitor::SaveKind::Archive, true);
    });
    // Other alarms would be allowed here; just the disk alarm must stay away.
    for (const StationEvent& event : rig.events)
        EXPECT_NE(event.alarm, AlarmKind::Disk);
}

TEST(HealthMonitor, AnAlarmTurnedOffNeverStartsAndAnActiveOneEnds)
{
    Rig rig;
    AlarmSettings off;
    off.AlarmFrozen = 0;
    rig.monitor.SetSettings(off);
    // The same picture for 120 seconds is twice the delay of the frozen alarm, so silence here
    // comes from the setting.
    EXPECT_EQ(rig.RunUntilEvent(1, 120, [&](int) { Picture(rig.monitor, kSamePicture, false); }), -1);

    // Default settings have the alarm on again, and the picture that is still the same now raises
    // it.
    rig.monitor.SetSettings(AlarmSettings{});
    ASSERT_NE(rig.RunUntilEvent(121, 300, [&](int) { Picture(rig.monitor, kSamePicture, false); }), -1);
    EXPECT_EQ(rig.events.back().type, StationEventType::AlarmStart);
    rig.monitor.SetSettings(off);
    // The picture is still the same, so turning the alarm off is the one thing that can end it.
    // The clock moves by one second per call and not by these numbers, so going on from 301 skips
    // no time.
    ASSERT_NE(rig.RunUntilEvent(301, 302, [&](int) { Picture(rig.monitor, kSamePicture, false); }), -1);
    EXPECT_EQ(rig.events.back().type, StationEventType::AlarmEnd);
}

TEST(HealthMonitor, TheVideoStoppedByThePersonRaisesNoAlarm)
{
    Rig rig(kArchiving);
    rig.monitor.SetVideoOn(false);
    // 300 seconds without a picture or a save are ten times the 30 s delay of both alarms that
    // this would otherwise raise.
    EXPECT_EQ(rig.RunUntilEvent(1, 300, {}), -1);
}

TEST(HealthMonitor, MotionStartsAreToldAtMostOnceAMinuteAndEndsOnlyAfterAToldStart)
{
    Rig rig;
    // Motion comes and goes every 10 s for two minutes.
    for (int second = 1; second <= 120; ++second) {
        rig.Second(
            [&](int s) {
                // A new fingerprint each second and a picture with detail keep the frozen, covered
                // and missing-picture alarms out of the list.
                Picture(rig.monitor, s, false);
                // True in seconds 5 to 9, 15 to 19 and so on. The start at 5 and its end at 10 are
                // told. The starts from 15 to 55 fall within the same minute and stay silent
                // together with their ends. The start at 65 is 60 s after the first, so it is
                // told, with its end at 70. The next one would be due at 125, after the loop.
                rig.monitor.MotionMeasured(1, (s / 5) % 2 == 1);
            },
            second);
    }
    std::vector<StationEventType> types;
    for (const StationEvent& event : rig.events) {
        types.push_back(event.type);
        EXPECT_EQ(event.slot, 1);
        EXPECT_FALSE(event.alarm.has_value());
    }
    EXPECT_EQ(types, (std::vector<StationEventType>{StationEventType::MotionStart, StationEventType::MotionEnd,
                                                    StationEventType::MotionStart, StationEventType::MotionEnd}));
}

TEST(HealthMonitor, EventsOfASlotNameItsNewestArchivedImage)
{
    Rig rig(kArchiving);
    // The save lands before the motion, so the path is already known when the event is made.
    rig.monitor.SaveLanded(1, HealthMonitor::SaveKind::Archive, "/archive/17000000000-Cam3B.jpg");
    rig.Second([&](int) { rig.monitor.MotionMeasured(1, true); }, 1);
    ASSERT_EQ(rig.events.size(), 1u);
    EXPECT_EQ(rig.events[0].image, "/archive/17000000000-Cam3B.jpg");
    // Slot 1 of camera 3 is written as 3B.
    EXPECT_EQ(rig.events[0].text, "Camera 3B: motion");
}

} // namespace
