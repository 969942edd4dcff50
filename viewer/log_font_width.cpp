#include "viewer/log_font_width.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The stretch factors Qt accepts, in percent.
constexpr int kMinStretch = 1;
constexpr int kMaxStretch = 4000;

} // namespace

QFont ToQFontKeepingWidth(const LogFont& record)
{
    QFont font = ToQFont(record);
    const int widthPx = std::abs(record.lfWidth);
    const qreal naturalWidthPx = QFontMetricsF(font).averageCharWidth();
    if (widthPx == 0 || naturalWidthPx <= 0)
        return font;
    // A stretch scales every advance alike, so the average follows it in proportion.
    const auto stretch = static_cast<int>(std::lround(100.0 * widthPx / naturalWidthPx));
    font.setStretch(std::clamp(stretch, kMinStretch, kMaxStretch));
    return font;
}
