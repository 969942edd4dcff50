#include "ostrevo/windows/preview_area.h"

#include <QMetaObject>
#include <QPainter>

#include <cmath>
#include <utility>

PreviewArea::PreviewArea(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

void PreviewArea::ShowPreview(const QImage& picture)
{
    ++picturesReceived_;
    {
        std::lock_guard lock(newestMutex_);
        newest_ = picture;
        // A take already on its way picks this picture up instead of the one it was
        // sent for.
        if (std::exchange(takePending_, true))
            return;
    }
    // Dropped with the area if it goes first.
    QMetaObject::invokeMethod(this, [this] { TakeNewest(); }, Qt::QueuedConnection);
}

void PreviewArea::TakeNewest()
{
    QImage picture;
    {
        std::lock_guard lock(newestMutex_);
        takePending_ = false;
        picture = std::move(newest_);
        newest_ = QImage();
    }
    // A picture sent just before the area left the screen is not shown later.
    if (picture.isNull() || !onScreen_.load())
        return;
    picture_ = std::move(picture);
    update();
}

void PreviewArea::HidePreview()
{
    {
        std::lock_guard lock(newestMutex_);
        newest_ = QImage();
    }
    picture_ = QImage();
    update();
}

void PreviewArea::showEvent(QShowEvent* event)
{
    onScreen_.store(true);
    QFrame::showEvent(event);
}

void PreviewArea::hideEvent(QHideEvent* event)
{
    onScreen_.store(false);
    QFrame::hideEvent(event);
}

void PreviewArea::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const QRect inside = contentsRect();
    const qreal ratio = devicePixelRatioF();
    area_.Store(PictureArea{static_cast<int32_t>(std::ceil(inside.width() * ratio)),
                            static_cast<int32_t>(std::ceil(inside.height() * ratio))});
}

void PreviewArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(contentsRect(), picture_);
}
