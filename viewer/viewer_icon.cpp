/*
 * Paints the icon separately at 16, 32 and 48 pixels, so none of these sizes is scaled from
 * another.
 */
#include "viewer/viewer_icon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap DrawIcon(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 32-unit square: at side 48 a unit is 1.5 pixels, so the centre at
    // 16 units falls on pixel 24.
    const qreal unit = side / 32.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 48));
    painter.drawRoundedRect(QRectF(2 * unit, 7 * unit, 28 * unit, 18 * unit), 3 * unit, 3 * unit);
    painter.setBrush(QColor(255, 60, 0));
    painter.drawEllipse(QPointF(16 * unit, 16 * unit), 7 * unit, 7 * unit);
    painter.setBrush(QColor(20, 20, 24));
    painter.drawEllipse(QPointF(16 * unit, 16 * unit), 4 * unit, 4 * unit);
    return pixmap;
}

} // namespace

QIcon ViewerIcon()
{
    QIcon icon;
    icon.addPixmap(DrawIcon(16));
    icon.addPixmap(DrawIcon(32));
    icon.addPixmap(DrawIcon(48));
    return icon;
}
