/*
 * Wraps two modal dialogs as callables that return the choice, or nothing on cancel.
 */
#include "ostrevo/windows/choosers.h"

#include "common/color_ref.h"
#include "ostrevo/windows/text_font_dialog.h"

#include <QColorDialog>

uint32_t ToColorRef(int red, int green, int blue)
{
    // Red takes the lowest byte, so (255, 128, 0) gives 0x000080FF. Each part keeps only its low 8
    // bits: 256 becomes 0.
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8
           | static_cast<uint32_t>(blue & 0xFF) << 16;
}

FontChooser SystemFontChooser()
{
    return [](QWidget* parent, const LogFont& font, uint32_t textColor) -> std::optional<TextFontChoice> {
        CTextFontDialog dialog(font, textColor, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Choice();
    };
}

ColorChooser SystemColorChooser()
{
    return [](QWidget* parent, uint32_t color) -> std::optional<uint32_t> {
        const QColor chosen = QColorDialog::getColor(FromColorRef(color), parent, QStringLiteral("Color"));
        // getColor returns an invalid colour on Cancel.
        if (!chosen.isValid())
            return std::nullopt;
        return ToColorRef(chosen.red(), chosen.green(), chosen.blue());
    };
}
