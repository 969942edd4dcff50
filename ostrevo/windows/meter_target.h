#pragma once
// A level meter as a display target: ranges, positions, colours (the bar colour) and
// texts go to the meter, repaints and the enabled state to its widget. A meter destroyed
// before its target is left alone. Window thread only.

#include "ostrevo/windows/display_target.h"
#include "ostrevo/windows/meter_bar.h"

#include <QPointer>

class MeterTarget final : public DisplayTarget {
public:
    explicit MeterTarget(CMeterBar& meter);

    void SetMeterColor(uint32_t color) override;
    void SetMeterRange(int32_t minimum, int32_t maximum) override;
    void SetMeterPosition(int32_t position) override;
    void SetText(const std::string& text) override;
    void SetEnabled(bool enabled) override;
    void Invalidate(bool erase) override;

private:
    QPointer<CMeterBar> meter_;
};
