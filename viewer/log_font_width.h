#pragma once
// A stored font record as a Qt font that keeps the record's width. Any thread that may
// measure fonts.

#include "common/log_font.h"

#include <QFont>

// The font ToQFont gives, stretched so that its average character width is the record's
// width (lfWidth, in pixels; its sign is ignored), as a font made from the record is; a
// width of 0 keeps the face's own width.
QFont ToQFontKeepingWidth(const LogFont& record);
