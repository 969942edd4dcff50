#pragma once
// The window controls the station's display writes into. The main window registers one
// target per control id (meters, texts, the input list), one per camera pane and one for
// its layout; the display calls them on the window thread with the newest value of each
// kind. A control takes the kinds it shows and ignores the others, as a window ignores a
// message it has no handler for, so a text needs no meter methods.

#include <cstdint>
#include <string>

class DisplayTarget {
public:
    virtual ~DisplayTarget() = default;

    // Colours are 0x00BBGGRR.
    virtual void SetMeterColor(uint32_t /*color*/) {}
    virtual void SetMeterRange(int32_t /*minimum*/, int32_t /*maximum*/) {}
    virtual void SetMeterPosition(int32_t /*position*/) {}
    virtual void SetText(const std::string& /*text*/) {}
    virtual void SetEnabled(bool /*enabled*/) {}
    // Repaint; with erase the background is cleared first.
    virtual void Invalidate(bool /*erase*/) {}
};

// The main window's layout: layoutCode 1, 4, 6 or 8 camera panes (0 keeps the current
// one), frame size width x height (0 keeps the current size).
class LayoutTarget {
public:
    virtual ~LayoutTarget() = default;
    virtual void ApplyStationLayout(int layoutCode, int width, int height) = 0;
};
