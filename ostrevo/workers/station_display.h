#pragma once
// What the station's workers and core write into the windows: meters, texts, views and
// the enabled state of a control, addressed by the controls' ids. The window build
// forwards every call to the window thread as a queued call, in order, so no caller ever
// waits for the window thread; a station without windows draws nothing; tests record.
// Every method may be called from any thread.

#include "ostrevo/base/scaled_picture.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ControlId {
// Per slot s (0..7): add s to the base.
inline constexpr int kFrameRateText = 1025;
inline constexpr int kMotionMeter = 1033;
inline constexpr int kArchiveMeter = 1052;
inline constexpr int kForecastText = 1060;
// The device-setup dialog's input-pin list and status text.
inline constexpr int kInputPinList = 1003;
inline constexpr int kDeviceStatusText = 1006;
} // namespace ControlId

class StationDisplay {
public:
    virtual ~StationDisplay() = default;

    // Meters (colours are 0x00BBGGRR).
    virtual void SetMeterColor(int controlId, uint32_t color) = 0;
    virtual void SetMeterRange(int controlId, int32_t minimum, int32_t maximum) = 0;
    virtual void SetMeterPosition(int controlId, int32_t position) = 0;
    // Window texts of meters and static texts.
    virtual void SetText(int controlId, const std::string& text) = 0;
    virtual void Invalidate(int controlId, bool erase) = 0;
    virtual void EnableControl(int controlId, bool enabled) = 0;

    // Slot s's view repaints from its model.
    virtual void InvalidateView(int slot, bool erase) = 0;

    // The main window lays itself out again: layoutCode 1, 4, 6 or 8 camera panes (0 keeps
    // the current one), frame size width x height (0 keeps the current size).
    virtual void StationLayout(int layoutCode, int width, int height) = 0;
    // Whether the views' pictures may be on a screen now: while not, a frame that is only
    // measured and stored needs no pixels. True unless a display knows better.
    virtual bool ShowsPictures() const { return true; }
    // The area in which the slot's pane shows its pictures now, in device pixels: empty
    // while the pane is not on the screen, so its frames need no pixels for it; nothing
    // where the display does not know, so its pictures come in full.
    virtual std::optional<PictureArea> PaneArea(int /*slot*/) const { return std::nullopt; }
};

// A display for a station without windows: every call does nothing.
class NullStationDisplay final : public StationDisplay {
public:
    void SetMeterColor(int, uint32_t) override {}
    void SetMeterRange(int, int32_t, int32_t) override {}
    void SetMeterPosition(int, int32_t) override {}
    void SetText(int, const std::string&) override {}
    void Invalidate(int, bool) override {}
    void EnableControl(int, bool) override {}
    void InvalidateView(int, bool) override {}
    void StationLayout(int, int, int) override {}
    bool ShowsPictures() const override { return false; }
};
