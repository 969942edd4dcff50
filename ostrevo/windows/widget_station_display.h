#pragma once
// The station's display in the window build: what the workers write into the main
// window's controls reaches them on the window thread. A writer never waits for the
// window: a call only stores its value under a small lock, where it replaces the value
// of the same kind not yet applied to that control, and the window thread applies all
// stored values at most once per screen refresh. A flood of calls (counting a large
// archive writes a meter and a text per file) thus costs the window one apply per
// refresh and holds at most one value per control and kind. Layout requests are rare:
// all are delivered, in order, first in each apply; one made before a layout target is
// registered waits for it.
//
// Within an apply, values go out kind by kind: meter ranges, positions, colours, texts,
// enabled states, repaints, pane repaints; so a position always lands in its newest
// range. A control without a target drops its values.
//
// Created, given its targets and destroyed on the window thread, after the workers that
// call it have stopped; targets outlive the display. The StationDisplay calls may come
// from any thread.

#include "ostrevo/windows/display_target.h"
#include "ostrevo/workers/station_display.h"

#include <QTimer>

#include "ostrevo/base/shared_picture_area.h"
#include "ostrevo/base/slots.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class WidgetStationDisplay final : public StationDisplay {
public:
    WidgetStationDisplay();

    // Window thread.
    void RegisterControl(int controlId, DisplayTarget& target);
    void RegisterView(int slot, DisplayTarget& target);
    void RegisterLayout(LayoutTarget& target);

    void SetMeterColor(int controlId, uint32_t color) override;
    void SetMeterRange(int controlId, int32_t minimum, int32_t maximum) override;
    void SetMeterPosition(int controlId, int32_t position) override;
    void SetText(int controlId, const std::string& text) override;
    void Invalidate(int controlId, bool erase) override;
    void EnableControl(int controlId, bool enabled) override;
    void InvalidateView(int slot, bool erase) override;
    void StationLayout(int layoutCode, int width, int height) override;
    // Whether the main window is on the screen (neither hidden nor minimised), as the
    // window last told; true until told otherwise. Any thread.
    bool ShowsPictures() const override { return picturesShown_.load(); }
    void SetPicturesShown(bool shown) { picturesShown_.store(shown); }
    // The area of each slot's pane as the pane last told (on every resize, show and hide);
    // not known until it did. Any thread.
    std::optional<PictureArea> PaneArea(int slot) const override;
    void SetPaneArea(int slot, PictureArea area);

    // Values and layout requests stored and not applied yet; any thread.
    size_t PendingCount() const;

private:
    struct LayoutRequest {
        int layoutCode;
        int width;
        int height;
    };
    // What the writers stored since the last apply, by control id (slot for panes).
    struct Pending {
        std::vector<LayoutRequest> layouts;
        std::map<int, std::pair<int32_t, int32_t>> ranges;
        std::map<int, int32_t> positions;
        std::map<int, uint32_t> colors;
        std::map<int, std::string> texts;
        std::map<int, bool> enabled;
        std::map<int, bool> invalidates; // erase
        std::map<int, bool> viewInvalidates; // erase

        size_t Count() const;
    };

    // Changes the pending values under the lock and schedules an apply unless one is.
    template <typename Change>
    void Write(const Change& change);
    void ApplyPending();
    void DeliverLayouts();

    mutable std::mutex mutex_;
    Pending pending_;              // under mutex_
    bool applyScheduled_ = false;  // under mutex_
    std::atomic<bool> picturesShown_{true};
    std::array<SharedPictureArea, kSlotCount> paneAreas_;

    // Window thread only.
    QTimer applyTimer_;
    std::map<int, DisplayTarget*> controls_;
    std::map<int, DisplayTarget*> views_;
    LayoutTarget* layout_ = nullptr;
    std::vector<LayoutRequest> undeliveredLayouts_;
};
