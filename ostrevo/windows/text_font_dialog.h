#pragma once
// The font chooser of the overlay: the toolkit's font window (face, style, size, and the
// effects strike-out and underline) with the colour of the text beside it, as the
// system's font chooser offers them together. Esc cancels and Enter confirms wherever
// the keyboard is in it. Window thread only.

#include "ostrevo/windows/choosers.h"

#include <QBoxLayout>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>

class CTextFontDialog : public QDialog {
    Q_OBJECT
public:
    CTextFontDialog(const LogFont& font, uint32_t textColor, QWidget* parent = nullptr);

    // The font and colour shown now; the starting record itself while the font is
    // unchanged, so a stored face that is not installed, or a cell height the toolkit
    // would round, comes back as stored.
    TextFontChoice Choice() const;
    QFontDialog& Fonts() { return fonts_; }
    // Sets the text colour as the colour button would.
    void SetTextColor(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseTextColor();

    LogFont startRecord_;
    QFont shownAtStart_;
    QColor textColor_;
    // Layouts first: a layout leaves its parent layout when it goes, and the widgets go
    // before the layouts that place them.
    QVBoxLayout layout_{this};
    QHBoxLayout colorRow_;
    QFontDialog fonts_{this};
    QLabel colorLabel_{this};
    QPushButton colorButton_{this};
    QDialogButtonBox buttons_{QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this};
};
