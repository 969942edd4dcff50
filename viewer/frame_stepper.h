#pragma once
// The frame stepper (control 1023): a horizontal pair of arrows that reports steps of
// −1 (left) and +1 (right), from clicks, held buttons and the arrow keys. Only its steps
// are used, so it has no position and never stops at an end. Window thread only.

#include <QToolButton>
#include <QWidget>

class CFrameStepper : public QWidget {
    Q_OBJECT
public:
    explicit CFrameStepper(QWidget* parent = nullptr);

    QToolButton& LeftArrow() { return left_; }
    QToolButton& RightArrow() { return right_; }

Q_SIGNALS:
    void DeltaPos(int delta);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton left_{this};
    QToolButton right_{this};
};
