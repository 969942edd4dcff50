/*
 * Builds a small box of fixed size by hand, with its positions in dialog units, and closes it
 * through the OK button.
 */
#include "ostrevo/windows/about_box.h"

#include "ostrevo/windows/dialog_units.h"
#include "ostrevo/windows/manual_key.h"

#include <utility>

CAboutBox::CAboutBox(std::function<void()> openManual, QWidget* parent)
    : QDialog(parent), openManual_(std::move(openManual))
{
    setWindowTitle(QStringLiteral("About Ostrevo"));
    setWindowModality(Qt::WindowModal);
    setFont(DialogFont());
    // The units are taken from the dialog's font, so the font has to be set before this.
    const DialogUnits units(font());
    setFixedSize(units.Size(235, 55));

    icon_.setGeometry(units.Rect(11, 17, 20, 20));
    const QIcon programIcon = parent ? parent->windowIcon() : windowIcon();
    // The pixmap is asked for in the label's size, so the label needs its geometry first.
    icon_.setPixmap(programIcon.pixmap(icon_.size()));
    version_.setGeometry(units.Rect(40, 8, 130, 10));
    version_.setText(QStringLiteral("Ostrevo Version 1.0"));
    maker_.setGeometry(units.Rect(40, 21, 130, 10));
    maker_.setText(QStringLiteral("Tolvane Software"));
    address_.setGeometry(units.Rect(40, 34, 130, 10));
    address_.setText(QStringLiteral("https://tolvane.example/ostrevo"));
    ok_.setGeometry(units.Rect(178, 7, 50, 14));
    ok_.setText(QStringLiteral("&OK"));
    ok_.setDefault(true);
    connect(&ok_, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutBox::keyPressEvent(QKeyEvent* event)
{
    // Keys the helper does not take must reach QDialog, which handles Escape and Enter.
    if (!OpenManualOnF1(event, openManual_))
        QDialog::keyPressEvent(event);
}
