#pragma once
// One-line texts under a camera pane are drawn in the widget's font, made as much smaller
// as it takes to fit the width: a pane of the six- or eight-camera layout is narrower than
// the forecast and archive texts, and a cut-off number is worse than a small one.

#include <QFont>
#include <QLabel>
#include <QString>

// font, or a smaller size of it in which text fits widthPx (down to a readable least).
QFont FontFittingWidth(const QFont& font, const QString& text, qreal widthPx);

// A label whose one line of text is drawn in FontFittingWidth of its font.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The font the text is drawn in at the label's present width.
    QFont FittedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
