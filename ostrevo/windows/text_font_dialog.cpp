#include "ostrevo/windows/text_font_dialog.h"

#include "common/color_ref.h"

#include <QColorDialog>
#include <QFontInfo>
#include <QKeyEvent>

namespace {

constexpr double kPointsPerInch = 72.0;

// The stored height is in pixels; the font window lists point sizes at the screen's
// resolution.
QFont InPoints(QFont font, const QWidget& widget)
{
    if (font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * kPointsPerInch / widget.logicalDpiY());
    return font;
}

} // namespace

CTextFontDialog::CTextFontDialog(const LogFont& font, uint32_t textColor, QWidget* parent)
    : QDialog(parent), startRecord_(font), textColor_(FromColorRef(textColor))
{
    setWindowTitle(QStringLiteral("Font"));
    setWindowModality(Qt::WindowModal);
    QFont start = InPoints(ToQFont(font), *this);
    // The font window lists installed families only; it starts on the one that stands
    // in for the stored face, so the style and size it shows are the stored ones.
    start.setFamily(QFontInfo(start).family());

    // The font window is a part of this one: no frame and no buttons of its own.
    fonts_.setWindowFlags(Qt::Widget);
    fonts_.setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts_.setCurrentFont(start);
    shownAtStart_ = fonts_.currentFont();
    // The font window is a dialog of its own: Esc would close it alone, leaving this
    // window without its fonts, and Enter would look for a default button of its own.
    fonts_.installEventFilter(this);

    colorLabel_.setText(QStringLiteral("&Color:"));
    colorLabel_.setBuddy(&colorButton_);
    connect(&colorButton_, &QPushButton::clicked, this, &CTextFontDialog::ChooseTextColor);
    // Enter confirms the dialog, also while the colour button has the keyboard.
    colorButton_.setAutoDefault(false);
    buttons_.button(QDialogButtonBox::Ok)->setDefault(true);
    SetTextColor(textColor_);
    connect(&buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(&buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    colorRow_.addWidget(&colorLabel_);
    colorRow_.addWidget(&colorButton_);
    colorRow_.addStretch();
    layout_.addWidget(&fonts_);
    layout_.addLayout(&colorRow_);
    layout_.addWidget(&buttons_);
}

TextFontChoice CTextFontDialog::Choice() const
{
    const QFont chosen = fonts_.currentFont();
    const LogFont record = chosen == shownAtStart_ ? startRecord_ : FromQFont(chosen);
    return {record, ToColorRef(textColor_.red(), textColor_.green(), textColor_.blue())};
}

bool CTextFontDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &fonts_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel)) {
            reject();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTextFontDialog::SetTextColor(const QColor& color)
{
    textColor_ = color;
    colorButton_.setText(color.name(QColor::HexRgb).toUpper());
    QPalette swatch = colorButton_.palette();
    swatch.setColor(QPalette::Button, color);
    swatch.setColor(QPalette::ButtonText, color.lightness() < 128 ? Qt::white : Qt::black);
    colorButton_.setPalette(swatch);
    colorButton_.setAutoFillBackground(true);
}

void CTextFontDialog::ChooseTextColor()
{
    const QColor chosen = QColorDialog::getColor(textColor_, this, QStringLiteral("Text Color"));
    if (chosen.isValid())
        SetTextColor(chosen);
}
