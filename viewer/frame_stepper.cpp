/*
 * Turns clicks on two child arrow buttons and the left and right keys into one DeltaPos signal, so
 * a listener needs a single connection.
 */
#include "viewer/frame_stepper.h"

#include <QKeyEvent>

namespace {

void SetUpArrow(QToolButton& button, Qt::ArrowType arrow)
{
    button.setArrowType(arrow);
    button.setAutoRepeat(true);
    // A click leaves the focus alone, so the stepper itself can keep it and receive the arrow
    // keys.
    button.setFocusPolicy(Qt::NoFocus);
}

} // namespace

CFrameStepper::CFrameStepper(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    SetUpArrow(left_, Qt::LeftArrow);
    SetUpArrow(right_, Qt::RightArrow);
    connect(&left_, &QToolButton::clicked, this, [this] { Q_EMIT DeltaPos(-1); });
    connect(&right_, &QToolButton::clicked, this, [this] { Q_EMIT DeltaPos(1); });
}

void CFrameStepper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left)
        Q_EMIT DeltaPos(-1);
    else if (event->key() == Qt::Key_Right)
        Q_EMIT DeltaPos(1);
    else
        QWidget::keyPressEvent(event);
}

void CFrameStepper::resizeEvent(QResizeEvent*)
{
    const int half = width() / 2;
    left_.setGeometry(0, 0, half, height());
    // The right arrow takes the odd pixel: a width of 41 gives 20 and 21.
    right_.setGeometry(half, 0, width() - half, height());
}
