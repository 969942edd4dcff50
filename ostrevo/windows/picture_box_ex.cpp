#include "ostrevo/windows/picture_box_ex.h"

#include "ostrevo/pipeline/cell_averages.h"
#include "ostrevo/pipeline/frame_image_format.h"
#include "ostrevo/pipeline/frame_validity.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <qdrawutil.h>

#include <cmath>

namespace {

const QColor kInactiveColor(0x40, 0x40, 0x40);
const QColor kMotionCellColor(0xFF, 0x00, 0x00);

// The frame's pixel rows as they lie in memory, the bottom row of the picture first,
// without copying; valid while the frame lives.
QImage WrapStoredRows(const FrameBuffer& frame)
{
    const BitmapInfoHeader& header = frame.header();
    return QImage(frame.pixels.data(), header.biWidth, header.biHeight, frame.stride(),
                  FrameImageFormat(header.biBitCount));
}

void PaintUpright(QPainter& painter, const QImage& storedRows, const QRect& area)
{
    // A vertical flip shows the bottom-up rows upright without copying them. Smoothing
    // stays off: each target pixel takes the nearest source pixel.
    painter.save();
    painter.translate(area.left(), area.top() + area.height());
    painter.scale(1, -1);
    painter.drawImage(QRect(0, 0, area.width(), area.height()), storedRows);
    painter.restore();
}

// A picture scaled for the pane, top-down, when it is as large as it says.
QImage WrapScaledPicture(const ScaledPicture& picture)
{
    constexpr size_t kBytesPerPixel = 4;
    if (!picture.Whole())
        return {};
    return QImage(picture.bgrx.data(), picture.width, picture.height, picture.width * static_cast<int>(kBytesPerPixel),
                  QImage::Format_RGB32);
}

// A one-pixel outline on the edge pixels of the box.
void DrawOutline(QPainter& painter, const QRect& box)
{
    if (box.width() < 1 || box.height() < 1)
        return;
    painter.fillRect(box.left(), box.top(), box.width(), 1, kMotionCellColor);
    painter.fillRect(box.left(), box.bottom(), box.width(), 1, kMotionCellColor);
    painter.fillRect(box.left(), box.top(), 1, box.height(), kMotionCellColor);
    painter.fillRect(box.right(), box.top(), 1, box.height(), kMotionCellColor);
}

// Cell i is column i / 10 and row i % 10 of a 10 x 10 division of the area, each cell
// framed by two nested outlines.
void MarkMotionCells(QPainter& painter, const std::vector<uint32_t>& cells, const QRect& area)
{
    const int cellWidth = area.width() / kGridSize;
    const int cellHeight = area.height() / kGridSize;
    for (const uint32_t cell : cells) {
        if (cell >= static_cast<uint32_t>(kGridCellCount))
            continue; // -1 stands for no cell
        const int column = static_cast<int>(cell) / kGridSize;
        const int row = static_cast<int>(cell) % kGridSize;
        const QRect outer(area.left() + column * cellWidth, area.top() + row * cellHeight, cellWidth, cellHeight);
        DrawOutline(painter, outer);
        DrawOutline(painter, outer.adjusted(1, 1, -1, -1));
    }
}

} // namespace

CPictureBoxEx::CPictureBoxEx(const CameraView& view, QWidget* parent) : QWidget(parent), view_(view)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers the whole widget
}

void CPictureBoxEx::paintEvent(QPaintEvent*)
{
    // The snapshot shares the image, so the worker may replace it while this paints.
    const CameraView::Snapshot snapshot = view_.TakeSnapshot();
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, kEdgeWidth);
    const QRect inside = rect().adjusted(kEdgeWidth, kEdgeWidth, -kEdgeWidth, -kEdgeWidth);
    if (!snapshot.active || !snapshot.image) {
        painter.fillRect(inside, kInactiveColor);
        return;
    }
    if (IsCompleteFrame(*snapshot.image)) {
        PaintUpright(painter, WrapStoredRows(*snapshot.image), inside);
    } else if (const QImage scaled = snapshot.image->shown ? WrapScaledPicture(*snapshot.image->shown) : QImage();
               !scaled.isNull()) {
        // Smoothing stays off here too, so the pane looks as it does with the full picture.
        painter.drawImage(inside, scaled);
    } else {
        painter.fillRect(inside, kInactiveColor);
        return;
    }
    MarkMotionCells(painter, snapshot.motionCells, inside);
}

PictureArea CPictureBoxEx::ShownArea() const
{
    const QRect inside = rect().adjusted(kEdgeWidth, kEdgeWidth, -kEdgeWidth, -kEdgeWidth);
    const qreal ratio = devicePixelRatioF();
    return PictureArea{static_cast<int32_t>(std::ceil(inside.width() * ratio)),
                       static_cast<int32_t>(std::ceil(inside.height() * ratio))};
}
