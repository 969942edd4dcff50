#pragma once
// Colours are kept as the stored 0x00BBGGRR values and become QColor only to be drawn.

#include <QColor>

#include <cstdint>

inline QColor FromColorRef(uint32_t colorRef)
{
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}
