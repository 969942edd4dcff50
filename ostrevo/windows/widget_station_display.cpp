/*
 * Collects display updates from worker threads and hands them to registered targets in batches on
 * the window thread. Each update goes through one locked write, and the first after an apply
 * queues the start of a single-shot timer, whose timeout takes the whole batch and distributes it
 * by id. Layout requests pass through a further list that keeps them until a layout target exists.
 * Pane areas bypass the batch and are stored and read directly per slot.
 */
#include "ostrevo/windows/widget_station_display.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

std::chrono::milliseconds ScreenRefreshInterval()
{
    constexpr double kFallbackHz = 60.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double hz = screen && screen->refreshRate() >= 1.0 ? screen->refreshRate() : kFallbackHz;
    // Rounded to whole milliseconds: 60 Hz gives 16.67, so 17, and 144 Hz gives 6.94, so 7. The
    // lower bound keeps a very high rate from rounding to a zero interval.
    return std::chrono::milliseconds(std::max(1, qRound(1000.0 / hz)));
}

template <typename Value, typename Apply>
void ApplyEach(const std::map<int, Value>& values, const std::map<int, DisplayTarget*>& targets, Apply apply)
{
    // Looks up each value's target by id; a value without one is skipped and goes with the batch,
    // so registering the target later does not bring it back.
    for (const auto& [id, value] : values)
        if (const auto target = targets.find(id); target != targets.end())
            apply(*target->second, value);
}

} // namespace

size_t WidgetStationDisplay::Pending::Count() const
{
    // Counts entries, not calls: three positions written to one control count as one, three layout
    // requests as three.
    return layouts.size() + ranges.size() + positions.size() + colors.size() + texts.size() + enabled.size()
           + invalidates.size() + viewInvalidates.size();
}

WidgetStationDisplay::WidgetStationDisplay()
{
    // Each start gives one apply, so no timer runs while nothing is written.
    applyTimer_.setSingleShot(true);
    applyTimer_.setInterval(ScreenRefreshInterval());
    QObject::connect(&applyTimer_, &QTimer::timeout, &applyTimer_, [this] { ApplyPending(); });
}

std::optional<PictureArea> WidgetStationDisplay::PaneArea(int slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return std::nullopt;
    return paneAreas_[static_cast<size_t>(slot)].Load();
}

void WidgetStationDisplay::SetPaneArea(int slot, PictureArea area)
{
    if (slot >= 0 && slot < kSlotCount)
        paneAreas_[static_cast<size_t>(slot)].Store(area);
}

void WidgetStationDisplay::RegisterControl(int controlId, DisplayTarget& target)
{
    controls_[controlId] = &target;
}

void WidgetStationDisplay::RegisterView(int slot, DisplayTarget& target)
{
    views_[slot] = &target;
}

void WidgetStationDisplay::RegisterLayout(LayoutTarget& target)
{
    layout_ = &target;
    // An earlier apply may have moved requests to the undelivered list, and nothing else would
    // trigger their delivery until the next write.
    DeliverLayouts();
}

template <typename Change>
void WidgetStationDisplay::Write(const Change& change)
{
    bool firstSinceApply = false;
    {
        std::lock_guard lock(mutex_);
        change(pending_);
        // The exchange returns the old flag, so of several writers between two applies only the
        // first sees false and queues a start.
        firstSinceApply = !std::exchange(applyScheduled_, true);
    }
    // The timer lives on the window thread and is started there, once per apply; the
    // queued start is dropped with the timer if the display goes first.
    if (firstSinceApply)
        QMetaObject::invokeMethod(&applyTimer_, [this] { applyTimer_.start(); }, Qt::QueuedConnection);
}

void WidgetStationDisplay::SetMeterColor(int controlId, uint32_t color)
{
    Write([&](Pending& pending) { pending.colors.insert_or_assign(controlId, color); });
}

void WidgetStationDisplay::SetMeterRange(int controlId, int32_t minimum, int32_t maximum)
{
    Write([&](Pending& pending) { pending.ranges.insert_or_assign(controlId, std::pair{minimum, maximum}); });
}

void WidgetStationDisplay::SetMeterPosition(int controlId, int32_t position)
{
    Write([&](Pending& pending) { pending.positions.insert_or_assign(controlId, position); });
}

void WidgetStationDisplay::SetText(int controlId, const std::string& text)
{
    Write([&](Pending& pending) { pending.texts.insert_or_assign(controlId, text); });
}

void WidgetStationDisplay::EnableControl(int controlId, bool enabled)
{
    Write([&](Pending& pending) { pending.enabled.insert_or_assign(controlId, enabled); });
}

void WidgetStationDisplay::Invalidate(int controlId, bool erase)
{
    // One repaint serves several requests; it erases if any of them asked to.
    Write([&](Pending& pending) { pending.invalidates[controlId] |= erase; });
}

void WidgetStationDisplay::InvalidateView(int slot, bool erase)
{
    // A new entry starts as false, so requests with false, true, false leave true.
    Write([&](Pending& pending) { pending.viewInvalidates[slot] |= erase; });
}

void WidgetStationDisplay::StationLayout(int layoutCode, int width, int height)
{
    // Appended rather than keyed, so an earlier request is not replaced by a later one.
    Write([&](Pending& pending) { pending.layouts.push_back({layoutCode, width, height}); });
}

size_t WidgetStationDisplay::PendingCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.Count();
}

void WidgetStationDisplay::ApplyPending()
{
    Pending batch;
    {
        std::lock_guard lock(mutex_);
        // Swapping and clearing the flag under one lock means a concurrent write either lands in
        // this batch or schedules the next apply. The targets are called after the lock is
        // released, so one that writes back to the display does not deadlock.
        std::swap(batch, pending_);
        applyScheduled_ = false;
    }
    // New requests go behind those still waiting for a target, which keeps the order in which they
    // were made.
    undeliveredLayouts_.insert(undeliveredLayouts_.end(), batch.layouts.begin(), batch.layouts.end());
    DeliverLayouts();
    ApplyEach(batch.ranges, controls_,
              [](DisplayTarget& t, const auto& range) { t.SetMeterRange(range.first, range.second); });
    ApplyEach(batch.positions, controls_, [](DisplayTarget& t, int32_t position) { t.SetMeterPosition(position); });
    ApplyEach(batch.colors, controls_, [](DisplayTarget& t, uint32_t color) { t.SetMeterColor(color); });
    ApplyEach(batch.texts, controls_, [](DisplayTarget& t, const std::string& text) { t.SetText(text); });
    ApplyEach(batch.enabled, controls_, [](DisplayTarget& t, bool enabled) { t.SetEnabled(enabled); });
    ApplyEach(batch.invalidates, controls_, [](DisplayTarget& t, bool erase) { t.Invalidate(erase); });
    ApplyEach(batch.viewInvalidates, views_, [](DisplayTarget& t, bool erase) { t.Invalidate(erase); });
}

void WidgetStationDisplay::DeliverLayouts()
{
    if (!layout_)
        return;
    // Taken out first: a target that runs a nested event loop may come back here.
    const std::vector<LayoutRequest> requests = std::exchange(undeliveredLayouts_, {});
    // Iterates over the local list, so a nested delivery neither repeats these requests nor
    // invalidates the loop.
    for (const LayoutRequest& request : requests)
        layout_->ApplyStationLayout(request.layoutCode, request.width, request.height);
}
