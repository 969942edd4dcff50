/*
 * Expands the overlay template, lays the text out and paints it into a frame through a small
 * upright copy of the affected rectangle. CameraView::DrawOverlay starts the chain: it reads the
 * clock, expands the tokens and calls Draw, which takes the cached layout, aligns it and paints
 * one or more passes. The layout and the band buffer are members reused between calls, so one
 * renderer must not draw from two threads at once.
 */
#include "ostrevo/pipeline/overlay_renderer.h"

#include "common/color_ref.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/frame_image_format.h"
#include "ostrevo/pipeline/frame_validity.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTransform>

#include <locale.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The overlay's names and date order are the C locale's whatever the user's language.
locale_t CLocale()
{
    // Created once and kept for the life of the process. If creation fails it stays null, and
    // FormatLocalTime falls back to the process's locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

std::string FormatLocalTime(const char* format, const std::tm& localTime)
{
    char text[128];
    const locale_t c = CLocale();
    // A result that does not fit in the buffer gives length 0, hence an empty string.
    const size_t length = c != static_cast<locale_t>(nullptr) ? strftime_l(text, sizeof text, format, &localTime, c)
                                                               : std::strftime(text, sizeof text, format, &localTime);
    return std::string(text, length);
}

void ReplaceEvery(std::string& text, std::string_view token, const std::string& value)
{
    size_t at = 0;
    while ((at = text.find(token, at)) != std::string::npos) {
        text.replace(at, token.size(), value);
        // Stepping over the inserted value keeps the loop finite even if that value contains the
        // token.
        at += value.size();
    }
}

// One drawing of the text, shifted by dx and dy pixels; main marks the unshifted one in the text
// colour, the others use the background colour.
struct Pass {
    int dx;
    int dy;
    bool main;
};

} // namespace

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills the caller's struct instead of a buffer shared between threads.
    localtime_r(&now, &local);
    return local;
}

std::string ExpandOverlayTemplate(const std::string& overlayText, const std::tm& localTime)
{
    std::string text = overlayText;
    ReplaceEvery(text, "%t", FormatLocalTime("%I:%M:%S%p", localTime));
    ReplaceEvery(text, "%w", FormatLocalTime("%A", localTime));
    ReplaceEvery(text, "%d", FormatLocalTime("%x", localTime));
    return text;
}

QPoint AlignOverlayText(const std::string& horz, const std::string& vert, int frameWidth, int frameHeight,
                        int textWidth, int textHeight)
{
    int x = 0;
    // A text 101 wide in a frame of 640 starts at 539 / 2 = 269; one 105 wide in a frame of 100
    // starts at -2.
    if (horz == "CENTER")
        x = (frameWidth - textWidth) / 2;
    else if (horz == "RIGHT")
        x = frameWidth - textWidth;
    int y = 0;
    if (vert == "CENTER")
        y = (frameHeight - textHeight) / 2;
    else if (vert == "BOTTOM")
        y = frameHeight - textHeight;
    return {x, y};
}

void OverlayRenderer::Draw(FrameBuffer& frame, const OverlaySettings& settings, const QFont& font,
                           const std::string& text)
{
    // An empty text draws nothing visible, even opaque: its box is empty.
    if (text.empty() || !IsCompleteFrame(frame))
        return;
    const int width = frame.header().biWidth;
    const int height = frame.header().biHeight;
    const ptrdiff_t stride = frame.stride();

    const Layout& layout = LayOut(text, font);
    const QPoint at = AlignOverlayText(settings.HORZ, settings.VERT, width, height, layout.width, layout.height);
    const QRect cell(at, QSize(layout.width, layout.height));

    // Five is the outline's need: four shifted copies and the main pass. The main pass is added
    // last so that it lies over the copies.
    Pass passes[5];
    int passCount = 0;
    const int effect = settings.OverlayEffect;
    if (effect == kOverlayShadow || effect == kOverlayOutline) {
        passes[passCount++] = {0, 1, false};
        passes[passCount++] = {1, 0, false};
    }
    if (effect == kOverlayOutline) {
        passes[passCount++] = {0, -1, false};
        passes[passCount++] = {-1, 0, false};
    }
    passes[passCount++] = {0, 0, true};

    // The part of the picture any pass can touch: the cell and the ink, one pixel further
    // for the offset passes, and a little more for decorations drawn outside the ink.
    const int margin = 2 + layout.height / 4;
    // With a text height of 16 the margin is 6, so the rectangle grows by 7 pixels on each side
    // before it is clipped to the frame.
    const QRect reach = (layout.ink.translated(at) | cell).adjusted(-1 - margin, -1 - margin, 1 + margin, 1 + margin);
    const int left = std::max(0, reach.left());
    const int right = std::min(width, reach.right() + 1); // exclusive
    const int top = std::max(0, reach.top());
    const int bottom = std::min(height, reach.bottom() + 1); // exclusive
    if (left >= right || top >= bottom)
        return;
    // The camera's own JPEG no longer matches once text is drawn, and a writer would store it
    // without the overlay. It is dropped only after the early returns, so a frame left unpainted
    // keeps it.
    frame.cameraJpeg.reset();
    const int bitCount = frame.header().biBitCount;
    const int span = right - left;
    const int rows = bottom - top;
    const size_t spanBytes = static_cast<size_t>(span) * (bitCount / 8);
    // Band rows have their own stride, which may include padding; the copies in both directions
    // move only spanBytes of pixels per row.
    const ptrdiff_t bandStride = DibStride(span, bitCount);

    // Stored row 0 is the bottom of the picture; the band holds the rows top-down, so
    // Qt paints it upright.
    uint8_t* pixels = frame.pixels.data() + static_cast<size_t>(left) * (bitCount / 8);
    // In a frame 480 high, picture row 0 is stored row 479.
    const auto storedRow = [&](int pictureRow) { return pixels + stride * (height - 1 - pictureRow); };
    // The band is a part of a complete frame, so its size is within the frame limits.
    band_.resize(*FrameBytes(span, rows, bitCount));
    for (int i = 0; i < rows; ++i)
        std::memcpy(band_.data() + bandStride * i, storedRow(top + i), spanBytes);

    // The image wraps the band's memory without copying it, so band_ must not be resized while the
    // image is in use.
    QImage band(band_.data(), span, rows, bandStride, FrameImageFormat(bitCount));
    {
        // The inner block ends the painter before the band is read back.
        QPainter painter(&band);
        // Shifts the origin so that the passes below can use frame coordinates.
        painter.translate(-left, -top);
        painter.setFont(font);
        const QColor background = FromColorRef(settings.BackgroundColor);
        const QColor foreground = FromColorRef(settings.TextColor);
        const bool opaque = effect != kOverlayTransparent && effect != kOverlayShadow && effect != kOverlayOutline;
        for (int i = 0; i < passCount; ++i) {
            const Pass& pass = passes[i];
            const QPoint origin(at.x() + pass.dx, at.y() + pass.dy);
            // The box is filled before the text of the same pass, or it would cover the glyphs.
            if (pass.main && opaque)
                painter.fillRect(QRect(origin, cell.size()), background);
            painter.setPen(pass.main ? foreground : background);
            painter.drawStaticText(origin, layout.staticText);
        }
    }
    for (int i = 0; i < rows; ++i)
        std::memcpy(storedRow(top + i), band.constScanLine(i), spanBytes);
}

// Returns a reference to the single cached layout, which the next call with another text or font
// overwrites.
const OverlayRenderer::Layout& OverlayRenderer::LayOut(const std::string& text, const QFont& font)
{
    if (layout_.valid && layout_.text == text && layout_.font == font)
        return layout_;
    const QString qtext = QString::fromStdString(text);
    const QFontMetrics metrics(font);
    layout_.valid = true;
    layout_.text = text;
    layout_.font = font;
    // Plain text: a template such as "<b>" is drawn as written, never read as markup.
    layout_.staticText = QStaticText(qtext);
    layout_.staticText.setTextFormat(Qt::PlainText);
    layout_.staticText.prepare(QTransform(), font);
    layout_.width = metrics.horizontalAdvance(qtext);
    layout_.height = metrics.height();
    // Font metrics measure from the baseline, while static text is placed by its top-left corner.
    // With an ascent of 12, ink starting at -10 moves to 2.
    layout_.ink = metrics.boundingRect(qtext).translated(0, metrics.ascent());
    return layout_;
}

// An empty clock brings back the system's local time.
void CameraView::SetOverlayClock(LocalTimeClock clock)
{
    overlayClock_ = std::move(clock);
}

void CameraView::DrawOverlay(FrameBuffer& frame) const
{
    if (overlay_.EnableOverlay == 0 || !frame.HasPixels())
        return;
    // The clock is read once per frame, so the time, weekday and date in one text agree even at
    // midnight.
    const std::tm now = overlayClock_ ? overlayClock_() : LocalTimeNow();
    overlayRenderer_.Draw(frame, overlay_, overlayFont_, ExpandOverlayTemplate(overlay_.OverlayText, now));
}
