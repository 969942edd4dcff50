/*
 * Moves an overlay font between three forms: its stored bytes, the LogFont struct and Qt's QFont.
 * FromBytes and ToBytes use the same fixed offsets, so an offset changed in one has to change in
 * the other. ToQFont searches for a pixel size whose cell fits a positive stored height, and
 * FromQFont measures a font to get such a height back.
 */
#include "common/log_font.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void PutInt32(uint8_t* out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetInt32(const uint8_t* in)
{
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8
                                | static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24);
}

} // namespace

std::string LogFont::FaceName() const
{
    // FromBytes can fill the whole array without a NUL, so the length search is bounded by its
    // size.
    return std::string(lfFaceName, strnlen(lfFaceName, sizeof lfFaceName));
}

void LogFont::SetFaceName(const std::string& face)
{
    // Clearing first ends the name with a NUL and leaves no tail of a longer old name for ToBytes
    // to store.
    std::memset(lfFaceName, 0, sizeof lfFaceName);
    std::memcpy(lfFaceName, face.data(), std::min(face.size(), sizeof lfFaceName - 1));
}

std::array<uint8_t, LogFont::kStoredSize> LogFont::ToBytes() const
{
    std::array<uint8_t, kStoredSize> out{};
    PutInt32(&out[0], lfHeight);
    PutInt32(&out[4], lfWidth);
    PutInt32(&out[8], lfEscapement);
    PutInt32(&out[12], lfOrientation);
    PutInt32(&out[16], lfWeight);
    out[20] = lfItalic;
    out[21] = lfUnderline;
    out[22] = lfStrikeOut;
    out[23] = lfCharSet;
    out[24] = lfOutPrecision;
    out[25] = lfClipPrecision;
    out[26] = lfQuality;
    out[27] = lfPitchAndFamily;
    std::memcpy(&out[28], lfFaceName, sizeof lfFaceName);
    return out;
}

LogFont LogFont::FromBytes(const uint8_t* in)
{
    LogFont f;
    f.lfHeight = GetInt32(&in[0]);
    f.lfWidth = GetInt32(&in[4]);
    f.lfEscapement = GetInt32(&in[8]);
    f.lfOrientation = GetInt32(&in[12]);
    f.lfWeight = GetInt32(&in[16]);
    f.lfItalic = in[20];
    f.lfUnderline = in[21];
    f.lfStrikeOut = in[22];
    f.lfCharSet = in[23];
    f.lfOutPrecision = in[24];
    f.lfClipPrecision = in[25];
    f.lfQuality = in[26];
    f.lfPitchAndFamily = in[27];
    std::memcpy(f.lfFaceName, &in[28], sizeof f.lfFaceName);
    return f;
}

// Compares the stored form, so fonts with the same visible face name still differ if the bytes
// after its NUL differ.
bool LogFont::operator==(const LogFont& other) const
{
    return ToBytes() == other.ToBytes();
}

LogFont DefaultOverlayFont()
{
    LogFont f;
    f.lfHeight = 13;
    f.lfWeight = 700;
    f.SetFaceName("Verdana");
    return f;
}

QFont ToQFont(const LogFont& lf)
{
    QFont font(QString::fromLatin1(lf.FaceName()));
    font.setStyleHint(QFont::SansSerif);
    // Weights 1..1000 map onto Qt's scale of the same range; 0 means the default.
    const int weight = lf.lfWeight <= 0 ? 400 : std::clamp(lf.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setStyleStrategy(QFont::NoAntialias);

    // A negative height loses its sign and is used directly: -13 gives 13 pixels. Zero also gives
    // 13 and skips the cell fitting below.
    const int height = lf.lfHeight == 0 ? 13 : std::abs(lf.lfHeight);
    font.setPixelSize(std::max(1, height));
    if (lf.lfHeight > 0) {
        // A positive height is the whole cell (ascent + descent), while Qt's pixel size
        // is the em size. Start from the ratio of the font's own metrics, then step to
        // the largest size whose cell fits: cells grow in uneven steps with the size, so
        // the ratio alone misses by a pixel or two.
        const auto cellAt = [&font](int pixelSize) {
            QFont sized(font);
            sized.setPixelSize(pixelSize);
            const QFontMetrics metrics(sized);
            return metrics.ascent() + metrics.descent();
        };
        const int cell = cellAt(height);
        int size = height;
        // For height 13 and a measured cell of 16, the first guess is 13 * 13 / 16 = 10.56,
        // rounded to 11.
        if (cell > height)
            size = std::max(1, static_cast<int>(std::lround(double(height) * height / cell)));
        while (size > 1 && cellAt(size) > height)
            --size;
        // Growth stops at height, so the size never passes it even when a larger one would fit.
        while (size < height && cellAt(size + 1) <= height)
            ++size;
        font.setPixelSize(size);
    }
    return font;
}

LogFont FromQFont(const QFont& font)
{
    LogFont lf;
    const QFontMetrics metrics(font);
    // Being positive, this sends ToQFont through its cell fitting. Fields not set here, such as
    // width and escapement, stay 0.
    lf.lfHeight = metrics.ascent() + metrics.descent();
    lf.lfWeight = std::clamp(static_cast<int>(font.weight()), 1, 1000);
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.SetFaceName(font.family().toStdString());
    return lf;
}
