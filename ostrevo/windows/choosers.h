#pragma once
// The two choosers of the camera options as function objects: the dialog asks one, gets
// the person's choice or nothing (cancelled), and tests hand in their own choice
// instead of a modal window. Window thread only.

#include "common/log_font.h"

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

// An overlay font with the colour of its text (0x00BBGGRR).
struct TextFontChoice {
    LogFont font;
    uint32_t textColor = 0;
};

// Starts from the slot's font and text colour.
using FontChooser = std::function<std::optional<TextFontChoice>(QWidget* parent, const LogFont& font, uint32_t textColor)>;
// Starts from a colour (0x00BBGGRR).
using ColorChooser = std::function<std::optional<uint32_t>(QWidget* parent, uint32_t color)>;

// The font window of the desktop's toolkit with a text colour beside it (CTextFontDialog).
FontChooser SystemFontChooser();
// The colour window of the desktop's toolkit (QColorDialog).
ColorChooser SystemColorChooser();

// The stored form of a colour.
uint32_t ToColorRef(int red, int green, int blue);
