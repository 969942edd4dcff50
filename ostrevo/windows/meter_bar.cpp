#include "ostrevo/windows/meter_bar.h"

#include "common/color_ref.h"
#include "ostrevo/windows/fitting_label.h"

#include <QColor>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

QColor ResolvedColor(uint32_t colorRef, const QColor& defaultColor)
{
    return colorRef == CMeterBar::kDefaultColor ? defaultColor : FromColorRef(colorRef);
}

// Truncated toward zero; a value beyond the ends of int stops there.
int TruncatedWithin(double value, int lowest, int highest)
{
    return static_cast<int>(std::clamp(value, static_cast<double>(lowest), static_cast<double>(highest)));
}

int32_t SaturatedSum(int32_t a, int32_t b)
{
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

CMeterBar::CMeterBar(QWidget* parent) : QFrame(parent) {}

void CMeterBar::SetRange(int32_t minimum, int32_t maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    RepaintIfFillChanged();
}

int32_t CMeterBar::SetPosition(int32_t position)
{
    const int32_t previous = position_;
    position_ = position;
    RepaintIfFillChanged();
    return previous;
}

int32_t CMeterBar::OffsetPosition(int32_t delta)
{
    return SetPosition(SaturatedSum(position_, delta));
}

int32_t CMeterBar::SetStep(int32_t step)
{
    return std::exchange(step_, step);
}

int32_t CMeterBar::StepIt()
{
    return OffsetPosition(step_);
}

uint32_t CMeterBar::SetFillColor(uint32_t color)
{
    return ReplaceColor(barColor_, color);
}

uint32_t CMeterBar::SetBackgroundColor(uint32_t color)
{
    return ReplaceColor(backgroundColor_, color);
}

uint32_t CMeterBar::SetTextColor(uint32_t color)
{
    return ReplaceColor(textColor_, color);
}

void CMeterBar::ShowMeterText(bool show)
{
    showText_ = show;
    RepaintIfFillChanged();
}

void CMeterBar::SetText(const QString& text)
{
    text_ = text;
    RepaintIfFillChanged();
}

uint32_t CMeterBar::ReplaceColor(uint32_t& stored, uint32_t color)
{
    // The frame tick sets the motion meter's colour on every frame, mostly to the one it has.
    if (color != stored)
        update();
    return std::exchange(stored, color);
}

CMeterBar::Fill CMeterBar::CurrentFill() const
{
    if (minimum_ >= maximum_)
        return Fill{0, QString()};
    // In double: the span of two int32_t values does not fit in one.
    const double fraction = (static_cast<double>(position_) - minimum_) / (static_cast<double>(maximum_) - minimum_);
    const int widthPx = contentsRect().width();
    Fill fill{TruncatedWithin(fraction * widthPx, 0, widthPx), QString()};
    if (!showText_)
        return fill;
    if (!text_.isEmpty()) {
        fill.text = text_;
    } else {
        const int percent =
            TruncatedWithin(fraction * 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        fill.text = QStringLiteral("%1%").arg(percent);
    }
    return fill;
}

void CMeterBar::RepaintIfFillChanged()
{
    // A paint happens anyway after a resize, so the fill painted last is what the screen
    // shows or is about to show.
    if (CurrentFill() != painted_)
        update();
}

void CMeterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);

    const QColor bar = ResolvedColor(barColor_, palette().color(QPalette::Highlight));
    const QColor background = ResolvedColor(backgroundColor_, palette().color(QPalette::Base));
    const QRect area = contentsRect();
    painted_ = CurrentFill();
    const QRect filled(area.left(), area.top(), painted_.widthPx, area.height());
    const QRect empty(filled.right() + 1, area.top(), area.width() - painted_.widthPx, area.height());
    painter.fillRect(filled, bar);
    painter.fillRect(empty, background);
    if (painted_.text.isEmpty())
        return;

    // The same text twice, each clipped to one part, so that it reads in inverse colours
    // where the bar passes under it.
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    painter.setFont(FontFittingWidth(font(), painted_.text, area.width()));
    painter.setClipRect(filled);
    painter.setPen(ResolvedColor(textColor_, background));
    painter.drawText(area, flags, painted_.text);
    painter.setClipRect(empty);
    painter.setPen(ResolvedColor(textColor_, bar));
    painter.drawText(area, flags, painted_.text);
}
