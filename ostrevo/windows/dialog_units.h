#pragma once
// Converts dialog units to pixels for a dialog font: x · baseX / 4 and y · baseY / 8,
// where baseX is the font's average character width (over the 52 letters, rounded) and
// baseY its height. Edges are converted, so adjacent controls stay adjacent.

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const int letters =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX_ = (letters / 26 + 1) / 2;
        baseY_ = metrics.height();
    }

    int X(int units) const { return (units * baseX_ + 2) / 4; }
    int Y(int units) const { return (units * baseY_ + 4) / 8; }
    QRect Rect(int x, int y, int width, int height) const
    {
        return QRect(QPoint(X(x), Y(y)), QPoint(X(x + width) - 1, Y(y + height) - 1));
    }
    QSize Size(int width, int height) const { return QSize(X(width), Y(height)); }

private:
    int baseX_ = 6;
    int baseY_ = 13;
};

// The font of the station's dialogs ("MS Shell Dlg", 8 points; fontconfig picks a
// stand-in where it is not installed).
inline QFont DialogFont()
{
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPointSize(8);
    return font;
}
