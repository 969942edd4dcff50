#pragma once
// The position trackbar (control 1001): a horizontal slider without tick marks that
// tells when the mouse lets go of it, after a drag or a click on its track. Its tooltip
// tells the time of the image under the mouse, and a strip along its bottom edge shows
// where the archive holds motion (red: the frame counted as motion; grey: measured,
// quiet; none: no record). Window thread only.

#include "viewer/motion_marks.h"

#include <QSlider>

#include <functional>
#include <vector>

class CPositionTrackbar : public QSlider {
    Q_OBJECT
public:
    explicit CPositionTrackbar(QWidget* parent = nullptr);

    // The tooltip text of the image at a position.
    void SetTimeText(std::function<QString(int position)> timeText) { timeText_ = std::move(timeText); }
    void SetMotionMarks(std::vector<MotionMark> marks);
    const std::vector<MotionMark>& MotionMarks() const { return marks_; }

    // The position under a point of the widget, as a click there would choose it.
    int ValueAt(int x) const;
    // The tooltip for a point of the widget (empty without an archive).
    QString ToolTipAt(int x) const;
    // Where the motion strip is drawn.
    QRect StripRect() const;

Q_SIGNALS:
    void CaptureReleased();

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect GrooveRect() const;

    std::function<QString(int)> timeText_;
    std::vector<MotionMark> marks_;
};
