#pragma once
// The position trackbar (control 1001): a horizontal slider without tick marks that
// tells when the mouse lets go of it, after a drag or a click on its track. Window
// thread only.

#include <QMouseEvent>
#include <QSlider>

class CPositionTrackbar : public QSlider {
    Q_OBJECT
public:
    explicit CPositionTrackbar(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent)
    {
        setTickPosition(QSlider::NoTicks);
        setRange(0, 0);
    }

Q_SIGNALS:
    void CaptureReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QSlider::mouseReleaseEvent(event);
        Q_EMIT CaptureReleased();
    }
};
