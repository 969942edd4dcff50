/*
 * Extends the slider with a time tooltip and a motion strip, both laid out from GrooveRect, the
 * span the handle's centre can travel. Tooltips turn a mouse column into a value and ask the
 * supplied function for its text; painting spreads the marks over the same span, so strip and
 * handle line up.
 */
#include "viewer/position_trackbar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kStripHeight = 4;
const QColor kMotionColor(220, 30, 30);
const QColor kQuietColor(150, 150, 150);

} // namespace

CPositionTrackbar::CPositionTrackbar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
    setRange(0, 0);
}

void CPositionTrackbar::SetMotionMarks(std::vector<MotionMark> marks)
{
    marks_ = std::move(marks);
    update();
}

QRect CPositionTrackbar::GrooveRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style decides where groove and handle lie, so both are asked for at each call. The width
    // is kept at 1 or more for narrow widgets.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels from half a handle in to half a handle before the end.
    return QRect(groove.left() + handle.width() / 2, groove.top(), std::max(groove.width() - handle.width(), 1),
                 groove.height());
}

int CPositionTrackbar::ValueAt(int x) const
{
    const QRect groove = GrooveRect();
    // Points beyond either end count as that end. With a groove 100 wide and a range of 0 to 10, a
    // point 50 from its left gives 5.
    return QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x - groove.left(), 0, groove.width()),
                                           groove.width());
}

QString CPositionTrackbar::ToolTipAt(int x) const
{
    // A range of 0 to 0 fits both no archive and a single image; the marks, one per image, tell
    // them apart.
    if (!timeText_ || maximum() < minimum() || (maximum() == 0 && minimum() == 0 && marks_.empty()))
        return {};
    return timeText_(ValueAt(x));
}

QRect CPositionTrackbar::StripRect() const
{
    const QRect groove = GrooveRect();
    return QRect(groove.left(), height() - kStripHeight, groove.width(), kStripHeight);
}

bool CPositionTrackbar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos().x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QSlider::event(event);
}

void CPositionTrackbar::mouseReleaseEvent(QMouseEvent* event)
{
    // The slider handles the release first, so receivers of the signal find it no longer held.
    QSlider::mouseReleaseEvent(event);
    Q_EMIT CaptureReleased();
}

// Each image has its share of the strip's columns (at least one); a column shared by
// several images shows the strongest of them: motion over quiet over nothing known.
void CPositionTrackbar::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (marks_.empty())
        return;
    const QRect strip = StripRect();
    const int columns = strip.width();
    std::vector<uint8_t> column(static_cast<size_t>(columns), 0); // 0 none, 1 quiet, 2 motion
    const size_t count = marks_.size();
    for (size_t i = 0; i < count; ++i) {
        const MotionMark& mark = marks_[i];
        if (!mark.known)
            continue;
        // With 4 images on 10 columns, image 1 takes columns 2 to 4. With 1000 images on 100
        // columns, image 995 starts and ends at 99, so its end is raised to 100 to keep one
        // column.
        const size_t first = i * static_cast<size_t>(columns) / count;
        const size_t end = std::max((i + 1) * static_cast<size_t>(columns) / count, first + 1);
        for (size_t x = first; x < end && x < column.size(); ++x)
            column[x] = std::max<uint8_t>(column[x], mark.motion ? 2 : 1);
    }
    QPainter painter(this);
    for (int x = 0; x < columns; ++x) {
        // Drawn after the slider's own painting, so the strip lies on top; columns with nothing
        // known keep the slider's background.
        if (column[static_cast<size_t>(x)] != 0)
            painter.fillRect(strip.left() + x, strip.top(), 1, strip.height(),
                             column[static_cast<size_t>(x)] == 2 ? kMotionColor : kQuietColor);
    }
}
