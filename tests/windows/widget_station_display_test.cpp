// The window build's display: values written from worker threads reach their targets
// on the window thread in order, the newest value of each control and kind winning; a
// flood while the window thread is busy holds one value per control and kind; layout
// requests all arrive, in order; panes are asked to repaint through their slot.

#include "ostrevo/windows/widget_station_display.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/windows/widget_target.h"
#include "support/test_frames.h"
#include "support/wait_until.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the display applies to it, on the window thread.
class RecordingTarget final : public DisplayTarget {
public:
    // One recorded call: numeric and bool arguments go into a and b, a bool as 0 or 1, and unused
    // fields keep their defaults, so whole calls can be compared with ==.
    struct Call {
        std::string kind;
        int64_t a = 0;
        int64_t b = 0;
        std::string text;
        bool operator==(const Call&) const = default;
    };

    void SetMeterColor(uint32_t color) override { calls.push_back({"colour", color, 0, {}}); }
    void SetMeterRange(int32_t minimum, int32_t maximum) override { calls.push_back({"range", minimum, maximum, {}}); }
    void SetMeterPosition(int32_t position) override { calls.push_back({"position", position, 0, {}}); }
    void SetText(const std::string& text) override { calls.push_back({"text", 0, 0, text}); }
    void SetEnabled(bool enabled) override { calls.push_back({"enable", enabled, 0, {}}); }
    void Invalidate(bool erase) override { calls.push_back({"invalidate", erase, 0, {}}); }

    // Picks out the first argument of the calls of one kind, in arrival order; a range's maximum
    // is not included.
    std::vector<int64_t> Values(const std::string& kind) const
    {
        std::vector<int64_t> values;
        for (const Call& call : calls)
            if (call.kind == kind)
                values.push_back(call.a);
        return values;
    }

    // Has no lock: the display fills it on the window thread, and the tests read it from that same
    // thread.
    std::vector<Call> calls;
};

class RecordingLayout final : public LayoutTarget {
public:
    void ApplyStationLayout(int layoutCode, int width, int height) override
    {
        requests.push_back({layoutCode, width, height});
    }
    std::vector<std::array<int, 3>> requests;
};

// The first test also uses the id after each of these for its second meter and text.
constexpr int kMeter = ControlId::kArchiveMeter + 2;
constexpr int kText = ControlId::kForecastText + 2;

// The second control gets twice the value of the first, so a value delivered to the wrong control
// shows: they end at 20000 and 40000.
TEST(WidgetStationDisplayTest, WorkerValuesArriveInOrderAndTheLastWinsPerControl)
{
    WidgetStationDisplay display;
    RecordingTarget meters[2];
    QLabel labels[2];
    WidgetTarget labelTargets[2] = {WidgetTarget(labels[0]), WidgetTarget(labels[1])};
    for (int i = 0; i < 2; ++i) {
        display.RegisterControl(kMeter + i, meters[i]);
        display.RegisterControl(kText + i, labelTargets[i]);
    }

    constexpr int kCount = 20000;
    // Set by the worker and read by the window thread, hence atomic.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        for (int n = 1; n <= kCount; ++n) {
            for (int i = 0; i < 2; ++i) {
                display.SetMeterPosition(kMeter + i, n * (i + 1));
                display.SetText(kText + i, std::to_string(n * (i + 1)));
            }
        }
        done = true;
    });
    // The window thread keeps applying while the worker writes.
    const bool finished = WaitUntil([&] {
        // The worker being done is not enough, as its last values may still be waiting to be
        // applied; the targets themselves must show them.
        return done && labels[0].text() == QString::number(kCount) && labels[1].text() == QString::number(2 * kCount)
               && !meters[1].calls.empty() && meters[1].calls.back().a == 2 * kCount;
    });
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable std::thread terminates the program.
    worker.join();
    ASSERT_TRUE(finished);

    for (int i = 0; i < 2; ++i) {
        const std::vector<int64_t> positions = meters[i].Values("position");
        ASSERT_FALSE(positions.empty());
        // Looks for a neighbour pair whose left value is not smaller than the right. Gaps are
        // allowed, since newer values replace waiting ones: 3, 7, 12 passes, while 3, 7, 7 or 7, 3
        // fails.
        EXPECT_TRUE(std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<>()) == positions.end())
            << "positions arrive in the order they were written";
        EXPECT_EQ(positions.back(), int64_t{kCount} * (i + 1));
    }
}

TEST(WidgetStationDisplayTest, EachKindReachesItsTargetWithTheNewestValue)
{
    WidgetStationDisplay display;
    RecordingTarget meter;
    RecordingTarget pane;
    QLabel label;
    WidgetTarget labelTarget(label);
    display.RegisterControl(kMeter, meter);
    display.RegisterControl(ControlId::kInputPinList, labelTarget);
    display.RegisterView(4, pane);

    // Each write runs on the window thread, which handles no events until the wait that follows,
    // so all the values of a case are merged before the targets see them.
    struct Case {
        std::function<void()> write;
        std::vector<RecordingTarget::Call> meterCalls; // what the meter gets in one apply
        std::vector<RecordingTarget::Call> paneCalls;
    };
    const Case cases[] = {
        // a position lands in the newest range, whatever the order of writing
        {[&] {
             display.SetMeterPosition(kMeter, 5);
             display.SetMeterRange(kMeter, 0, 10);
             display.SetMeterRange(kMeter, 0, 100);
             display.SetMeterPosition(kMeter, 50);
         },
         {{"range", 0, 100, {}}, {"position", 50, 0, {}}},
         {}},
        {[&] {
             display.SetMeterColor(kMeter, 0x0000FF);
             display.SetText(kMeter, "Archive 1 of 2");
             display.SetMeterColor(kMeter, 0x00FF00);
             display.Invalidate(kMeter, false);
         },
         {{"colour", 0x00FF00, 0, {}}, {"text", 0, 0, "Archive 1 of 2"}, {"invalidate", 0, 0, {}}},
         {}},
        // one repaint serves several; it erases when any asked to
        {[&] {
             // Unlike the other kinds, the newest request does not simply win here: false, true,
             // false must give a single repaint with erase set.
             display.InvalidateView(4, false);
             display.InvalidateView(4, true);
             display.InvalidateView(4, false);
             display.InvalidateView(5, true); // no pane registered: dropped
             display.SetText(ControlId::kDeviceStatusText, "no target"); // dropped
         },
         {},
         {{"invalidate", 1, 0, {}}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // The targets serve all the cases, so calls left from the previous one would spoil the
        // exact comparison.
        meter.calls.clear();
        pane.calls.clear();
        cases[i].write();
        // Also holds for the case with dropped values: a write without a target must not stay
        // pending.
        ASSERT_TRUE(WaitUntil([&] { return display.PendingCount() == 0; }));
        EXPECT_EQ(meter.calls, cases[i].meterCalls);
        EXPECT_EQ(pane.calls, cases[i].paneCalls);
    }

    // A plain widget takes texts and its enabled state.
    display.SetText(ControlId::kInputPinList, "Composite");
    // Text and state are different kinds, so both survive. A new label is enabled, so seeing it
    // disabled shows that the write arrived, and the text written before it must be there by then.
    display.EnableControl(ControlId::kInputPinList, false);
    ASSERT_TRUE(WaitUntil([&] { return !label.isEnabled(); }));
    EXPECT_EQ(label.text(), "Composite");
    display.EnableControl(ControlId::kInputPinList, true);
    EXPECT_TRUE(WaitUntil([&] { return label.isEnabled(); }));
}

// Checks that memory use is bounded by the number of controls and kinds, not by the number of
// writes.
TEST(WidgetStationDisplayTest, FloodWhileTheWindowIsBusyHoldsOneValuePerControlAndKind)
{
    WidgetStationDisplay display;
    RecordingTarget meter;
    QLabel forecast;
    WidgetTarget forecastTarget(forecast);
    display.RegisterControl(kMeter, meter);
    display.RegisterControl(kText, forecastTarget);

    // Counting a 100,000-file archive: a position and a text per file, from the worker,
    // while the window thread handles no events.
    constexpr int kFiles = 100000;
    std::thread worker([&] {
        for (int n = 1; n <= kFiles; ++n) {
            display.SetMeterPosition(kMeter, n);
            display.SetText(kMeter, "Reading Archive " + std::to_string(n) + " of " + std::to_string(kFiles));
        }
        display.SetText(kText, "Size Of Archive: 1.00 GB");
    });
    // The join blocks the window thread until the worker has written everything, so nothing can be
    // applied in between.
    worker.join();
    // The worker made 200,001 writes: 100,000 positions, 100,000 texts for the meter and one
    // forecast text. Each newer value replaced the waiting one of its control and kind, leaving
    // three.
    EXPECT_EQ(display.PendingCount(), 3u) << "meter position, meter text, forecast text";
    EXPECT_TRUE(meter.calls.empty());

    // The forecast text was written last, so once it shows, the meter's values must have been
    // applied too, which the checks below rely on.
    ASSERT_TRUE(WaitUntil([&] { return forecast.text() == "Size Of Archive: 1.00 GB"; }));
    EXPECT_EQ(display.PendingCount(), 0u);
    const std::vector<RecordingTarget::Call> expected = {
        {"position", kFiles, 0, {}},
        {"text", 0, 0, "Reading Archive 100000 of 100000"},
    };
    EXPECT_EQ(meter.calls, expected) << "the window applies the newest values once";
}

// Layout requests are the exception to the newest value winning: each one has to reach the target,
// even when several wait together.
TEST(WidgetStationDisplayTest, LayoutRequestsAreAllDeliveredInOrder)
{
    WidgetStationDisplay display;
    RecordingLayout layout;
    std::vector<std::array<int, 3>> sent;

    // Requests made before the window registers its layout wait for it.
    display.StationLayout(8, 0, 0);
    sent.push_back({8, 0, 0});
    // The count falls to zero although no layout is registered yet, so a request held for a later
    // target does not count as pending.
    ASSERT_TRUE(WaitUntil([&] { return display.PendingCount() == 0; }));
    // Hands over the held request within the call itself; the next check does not wait for events.
    display.RegisterLayout(layout);
    EXPECT_EQ(layout.requests, sent);

    // From a worker, amid a flood of texts, while the window thread is busy.
    std::thread worker([&] {
        // Every tenth step sends a layout, 20 in all, each with its own size so that a lost or
        // swapped one is noticed. For i = 190 it is code 7, 510 by 430.
        for (int i = 0; i < 200; ++i) {
            display.SetText(kText, std::to_string(i));
            if (i % 10 == 0)
                display.StationLayout(1 + i % 8, 320 + i, 240 + i);
        }
    });
    worker.join();
    // Repeats the worker's formula to extend the list that already holds the early request, so 21
    // requests are expected in total.
    for (int i = 0; i < 200; i += 10)
        sent.push_back({1 + i % 8, 320 + i, 240 + i});
    ASSERT_TRUE(WaitUntil([&] { return display.PendingCount() == 0; }));
    EXPECT_EQ(layout.requests, sent);
}

TEST(WidgetStationDisplayTest, NewImageAsksItsSlotsPaneToRepaint)
{
    WidgetStationDisplay display;
    // The view gets slot 2 and the display it reports to. Slot 3 has a pane as well, to catch a
    // repaint sent to the wrong slot.
    CameraView view(2, display);
    RecordingTarget pane;
    RecordingTarget otherPane;
    display.RegisterView(2, pane);
    display.RegisterView(3, otherPane);

    std::thread worker([&] { view.SetImage(test_frames::SolidFrame(40, 30, 24, 0x123456), true); });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return !pane.calls.empty(); }));
    EXPECT_EQ(pane.calls, (std::vector<RecordingTarget::Call>{{"invalidate", 0, 0, {}}})) << "without erasing";

    // Without this the next wait would be satisfied at once by the repaint of the new image.
    pane.calls.clear();
    view.Deactivate();
    ASSERT_TRUE(WaitUntil([&] { return !pane.calls.empty(); }));
    EXPECT_EQ(pane.calls, (std::vector<RecordingTarget::Call>{{"invalidate", 1, 0, {}}})) << "with erasing";
    EXPECT_TRUE(otherPane.calls.empty());
}

} // namespace
