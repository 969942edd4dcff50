/*
 * Builds the fixed-size box entirely in its constructor, placing the children in dialog units
 * derived from the dialog's own font, so a font change moves the whole layout.
 */
#include "viewer/about_dialog.h"

#include "viewer/dialog_units.h"
#include "viewer/viewer_icon.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About..."));
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPointSize(8);
    setFont(font);
    const DialogUnits units(font);
    setFixedSize(units.Size(235, 62));

    icon_.setGeometry(units.Rect(11, 17, 20, 20));
    // Needs the geometry set above, because the pixmap is requested in the label's current size.
    icon_.setPixmap(ViewerIcon().pixmap(icon_.size()));
    version_.setGeometry(units.Rect(40, 14, 119, 24));
    version_.setText(QStringLiteral("Ostrevo Archive Viewer, Version %1").arg(QStringLiteral(OSTREVO_VERSION)));
    version_.setWordWrap(true);
    ok_.setGeometry(units.Rect(178, 7, 50, 14));
    ok_.setText(QStringLiteral("OK"));
    ok_.setDefault(true);
    connect(&ok_, &QPushButton::clicked, this, &QDialog::accept);
}
