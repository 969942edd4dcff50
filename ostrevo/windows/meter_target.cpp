#include "ostrevo/windows/meter_target.h"

#include <QString>

MeterTarget::MeterTarget(CMeterBar& meter) : meter_(&meter) {}

void MeterTarget::SetMeterColor(uint32_t color)
{
    if (meter_)
        meter_->SetFillColor(color);
}

void MeterTarget::SetMeterRange(int32_t minimum, int32_t maximum)
{
    if (meter_)
        meter_->SetRange(minimum, maximum);
}

void MeterTarget::SetMeterPosition(int32_t position)
{
    if (meter_)
        meter_->SetPosition(position);
}

void MeterTarget::SetText(const std::string& text)
{
    if (meter_)
        meter_->SetText(QString::fromStdString(text));
}

void MeterTarget::SetEnabled(bool enabled)
{
    if (meter_)
        meter_->setEnabled(enabled);
}

void MeterTarget::Invalidate(bool /*erase*/)
{
    if (meter_)
        meter_->update();
}
