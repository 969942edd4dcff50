#include "ostrevo/windows/fitting_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

// Below this the text is unreadable anyway; it is then cut rather than shrunk further.
constexpr qreal kSmallestPointSize = 5.0;

} // namespace

QFont FontFittingWidth(const QFont& font, const QString& text, qreal widthPx)
{
    QFont fitted = font;
    const qreal needed = QFontMetricsF(fitted).horizontalAdvance(text);
    if (needed <= widthPx || needed <= 0 || fitted.pointSizeF() <= 0)
        return fitted;
    fitted.setPointSizeF(std::max(kSmallestPointSize, fitted.pointSizeF() * widthPx / needed));
    // Glyph widths do not scale exactly with the size: step down until it fits.
    while (fitted.pointSizeF() > kSmallestPointSize && QFontMetricsF(fitted).horizontalAdvance(text) > widthPx)
        fitted.setPointSizeF(std::max(kSmallestPointSize, fitted.pointSizeF() - 0.25));
    return fitted;
}

QFont FittingLabel::FittedFont() const
{
    return FontFittingWidth(font(), text(), contentsRect().width() - 2 * margin());
}

void FittingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    painter.setFont(FittedFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}
