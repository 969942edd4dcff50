#pragma once
// Stamps a slot's one line of overlay text into its frames: the template with its time,
// weekday and date tokens expanded, aligned by the HORZ and VERT words, drawn in the
// slot's font and colours with an optional one-pixel shadow or outline. Used by the
// slot's view on the image worker thread.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/pipeline/overlay_settings.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QStaticText>

#include <ctime>
#include <string>
#include <vector>

// OverlayEffect values; any other value draws as Solid.
inline constexpr int32_t kOverlaySolid = 0;
inline constexpr int32_t kOverlayTransparent = 1;
inline constexpr int32_t kOverlayShadow = 2;
inline constexpr int32_t kOverlayOutline = 3;

// The local time now.
std::tm LocalTimeNow();

// The template with every "%t" (time "%I:%M:%S%p"), then every "%w" (weekday "%A"), then
// every "%d" (date "%x") replaced, left to right, without scanning the inserted text
// again. Formatted in the C locale whatever the process's locale; any other text,
// other percent sequences included, stays as it is.
std::string ExpandOverlayTemplate(const std::string& overlayText, const std::tm& localTime);

// The top-left corner of a text of textWidth x textHeight in a frame of frameWidth x
// frameHeight (y downwards in the picture as shown): "LEFT", "CENTER", "RIGHT" and "TOP",
// "CENTER", "BOTTOM" compared exactly; any other word places at 0. Halves are truncated
// toward zero, so text larger than the frame gets negative positions.
QPoint AlignOverlayText(const std::string& horz, const std::string& vert, int frameWidth, int frameHeight,
                        int textWidth, int textHeight);

class OverlayRenderer {
public:
    // Draws text onto the frame's pixels in place, in the frame's own depth and upright
    // in the picture as shown (stored rows are bottom-up); glyphs outside the frame are
    // clipped. Only the rectangle the text can touch is copied out and back. A frame that
    // is not complete (IsCompleteFrame) is left alone.
    void Draw(FrameBuffer& frame, const OverlaySettings& settings, const QFont& font, const std::string& text);

private:
    // The text shaped and measured once: it changes at most once a second, the font only
    // at a reload, so most frames draw what the previous frame laid out.
    struct Layout {
        bool valid = false;
        std::string text;
        QFont font;
        QStaticText staticText;
        int width = 0;  // advance of the whole text
        int height = 0; // the font's cell: ascent plus descent
        QRect ink;      // every pixel the glyphs may cover, relative to the top-left corner
    };
    const Layout& LayOut(const std::string& text, const QFont& font);

    Layout layout_;
    std::vector<uint8_t> band_; // the text's rectangle, top-down; reused from frame to frame
};
