#pragma once
// The overlay font as it is stored: a 60-byte record with the fields and layout of the
// Windows LOGFONTA (the settings store keeps these exact bytes).

#include <array>
#include <cstdint>
#include <string>

class QFont;

struct LogFont {
    int32_t lfHeight = 0; // > 0: cell height in pixels; < 0: character height
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0; // 400 normal, 700 bold
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};

    static constexpr size_t kStoredSize = 60;

    std::string FaceName() const;
    void SetFaceName(const std::string& face); // truncated to 31 bytes

    std::array<uint8_t, kStoredSize> ToBytes() const;  // little-endian, as stored
    static LogFont FromBytes(const uint8_t* bytes);    // reads kStoredSize bytes

    bool operator==(const LogFont& other) const;
};
static_assert(sizeof(LogFont) == LogFont::kStoredSize);

// The default overlay font of every slot: bold "Verdana", cell height 13.
LogFont DefaultOverlayFont();

// The Qt font for a stored record: face (with fontconfig's fallback when it is not
// installed), height (a positive height is the cell height, ascent plus descent),
// weight, italic, underline and strike-out.
QFont ToQFont(const LogFont& font);
// The record for a Qt font, with the pixel height as cell height.
LogFont FromQFont(const QFont& font);
