// The overlay: the template's tokens, the placement words, and the stamped pixels of
// each effect, in each depth, upright in the bottom-up frame.

#include "common/log_font.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/pipeline/overlay_renderer.h"
#include "ostrevo/workers/station_display.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Saturday 14 December 2024, 15:04:05 local time.
std::tm FixedTime()
{
    // The fields count from different bases: tm_year 124 is 1900 + 124 = 2024, tm_mon 11 is
    // December because January is 0, tm_wday 6 is Saturday because Sunday is 0, and tm_yday 348 is
    // the 349th day of a leap year. Nothing normalises them here, so a changed date needs tm_wday
    // and tm_yday changed by hand too.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    t.tm_wday = 6;
    t.tm_yday = 348;
    return t;
}

TEST(OverlayTemplate, TokensAreReplacedAndEverythingElseStays)
{
    struct Case {
        const char* overlayText;
        const char* expected;
    };
    // A percent sign has no escape form: in "%%t" the first one is copied and the scan then finds
    // "%t", giving "%03:04:05PM", while "%%" with no token letter after it stays as two
    // characters. A lone "%" at the very end of the template is kept as well.
    const Case cases[] = {
        {"%t %w %d", "03:04:05PM Saturday 12/14/24"},
        {"Cam %d %%", "Cam 12/14/24 %%"},
        {"%%t", "%03:04:05PM"},
        {"%t%t|%w%d", "03:04:05PM03:04:05PM|Saturday12/14/24"},
        {"%x %A %T %p %", "%x %A %T %p %"},
        {"%D %W %", "%D %W %"}, // the tokens are lower case
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandOverlayTemplate(c.overlayText, FixedTime()), c.expected) << c.overlayText;

    // Hour 0 has to print as 12 with AM on the 12-hour clock; a plain hour modulo 12 would print
    // 00.
    std::tm midnight = FixedTime();
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    EXPECT_EQ(ExpandOverlayTemplate("%t", midnight), "12:00:00AM");
}

TEST(OverlayPlacement, WordsPlaceTheTextsTopLeftCorner)
{
    struct Case {
        const char* horz;
        const char* vert;
        int frameWidth, frameHeight, textWidth, textHeight;
        int x, y;
    };
    // RIGHT and BOTTOM subtract the text size from the frame size, 320 - 100 = 220 and 240 - 16 =
    // 224. CENTER halves the rest, so 321 - 100 = 221 gives 110. With oversized text the rest is
    // negative: -51 / 2 is -25 and -3 / 2 is -1, where an arithmetic shift would give -26 and -2.
    // A word that is not recognised leaves its axis at 0, independently of the other axis.
    const Case cases[] = {
        {"RIGHT", "BOTTOM", 320, 240, 100, 16, 220, 224},
        {"LEFT", "TOP", 320, 240, 100, 16, 0, 0},
        {"CENTER", "CENTER", 320, 240, 100, 16, 110, 112},
        {"CENTER", "CENTER", 321, 241, 100, 16, 110, 112},
        {"RIGHT", "bottom", 320, 240, 100, 16, 220, 0}, // words are compared exactly
        {"Center", "", 320, 240, 100, 16, 0, 0},
        {"CENTER", "CENTER", 100, 10, 151, 13, -25, -1}, // halves truncate toward zero
        {"RIGHT", "BOTTOM", 100, 10, 151, 13, -51, -3},
    };
    for (const Case& c : cases) {
        const QPoint at = AlignOverlayText(c.horz, c.vert, c.frameWidth, c.frameHeight, c.textWidth, c.textHeight);
        EXPECT_EQ(at, QPoint(c.x, c.y)) << c.horz << " " << c.vert << " " << c.frameWidth << "x" << c.frameHeight;
    }
}

// This has to match the 0x40 byte that the 24-bit frames are filled with, since the expected
// pictures use it for untouched pixels.
constexpr uint32_t kFrameColor = 0x404040; // 0x00RRGGBB as ReadPixel gives it
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;

// COLORREF (0x00BBGGRR) of a 0x00RRGGBB colour.
uint32_t ColorRef(uint32_t rgb)
{
    // Red and blue trade places and green stays, so 0xFF0000 becomes 0x0000FF. The shift binds
    // tighter than the mask, so the last term is the red byte moved down.
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

FrameBuffer SolidFrame(int width, int height, uint16_t bitCount, uint8_t byteValue)
{
    FrameBuffer frame = FrameBuffer::Create(width, height, bitCount);
    // The fill covers biSizeImage bytes, row padding included, which lets a test notice a write
    // into the padding. One repeated byte gives a grey only where each channel has its own byte,
    // so the tests at other depths fill with 0.
    std::memset(frame.pixels.data(), byteValue, frame.header().biSizeImage);
    return frame;
}

// The frame's pixels top-down, as ReadPixel gives them.
std::vector<uint32_t> Picture(const FrameBuffer& frame)
{
    const int w = frame.header().biWidth;
    const int h = frame.header().biHeight;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    // Row y of the picture is row h - 1 - y of the buffer, because the frame is stored from the
    // bottom up. This relies on a positive biHeight.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] = ReadPixel(frame.descriptor, x, h - 1 - y, frame.pixels.data());
    return out;
}

// Stamps overlays through one CameraView with a fixed clock, so the expanded text is the same in
// each draw. Tests choose settings, stamp a fresh frame and compare the top-down picture pixel by
// pixel, using the Transparent effect as the source of the glyph shapes that the other effects are
// judged against.
class OverlayDrawTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    OverlayDrawTest() : view_(0, display_) { view_.SetOverlayClock(FixedTime); }

    // The effect is a plain int so that a test can also pass a value outside the named effects.
    // The text and background colours differ from each other and from the grey frame, so a pixel's
    // colour tells which pass wrote it.
    OverlaySettings Settings(int effect, const char* horz = "CENTER", const char* vert = "CENTER") const
    {
        OverlaySettings s;
        s.EnableOverlay = 1;
        s.OverlayText = "%t %w %d";
        s.OverlayFont = DefaultOverlayFont();
        s.TextColor = ColorRef(kRed);
        s.BackgroundColor = ColorRef(kBlue);
        s.OverlayEffect = effect;
        s.HORZ = horz;
        s.VERT = vert;
        return s;
    }

    // The picture of a grey 24-bit frame stamped with the settings.
    std::vector<uint32_t> Stamp(const OverlaySettings& settings)
    {
        view_.SetOverlaySettings(settings);
        FrameBuffer frame = SolidFrame(kWidth, kHeight, 24, 0x40);
        view_.DrawOverlay(frame);
        return Picture(frame);
    }

    // The glyph pixels of the main pass alone (Transparent) at the same placement.
    std::set<std::pair<int, int>> GlyphPixels(const char* horz, const char* vert)
    {
        // Only pixels of exactly the text colour count, so this depends on glyphs being drawn
        // without blended edges.
        const std::vector<uint32_t> picture = Stamp(Settings(kOverlayTransparent, horz, vert));
        std::set<std::pair<int, int>> glyphs;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (picture[y * kWidth + x] == kRed)
                    glyphs.insert({x, y});
        return glyphs;
    }

    // Declared before view_ because view_ is constructed with a reference to it; members are built
    // in this order and destroyed in reverse.
    NullStationDisplay display_;
    CameraView view_;
};

TEST_F(OverlayDrawTest, TextIsUprightWhereQtPutsItInATopDownImage)
{
    struct Case {
        const char* overlayText;
        const char* drawn;
        int32_t fontHeight;
    };
    // One view through all cases: a new text or font after a drawn one takes effect.
    const Case cases[] = {
        {"%t %w %d", "03:04:05PM Saturday 12/14/24", 13},
        {"%t %w %d", "03:04:05PM Saturday 12/14/24", -24},
        {"<b>Cam 1</b> &amp; gate", "<b>Cam 1</b> &amp; gate", -24}, // drawn as written, not as markup
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        // The top-left corner puts the text origin at 0,0, so the expected image needs no
        // alignment arithmetic.
        OverlaySettings settings = Settings(kOverlayTransparent, "LEFT", "TOP");
        settings.OverlayText = c.overlayText;
        settings.OverlayFont.lfHeight = c.fontHeight;
        const std::vector<uint32_t> picture = Stamp(settings);

        // The same text painted by Qt on an ordinary top-down image.
        QImage expected(kWidth, kHeight, QImage::Format_RGB32);
        expected.fill(QColor(0x40, 0x40, 0x40));
        {
            QPainter painter(&expected);
            const QFont font = ToQFont(settings.OverlayFont);
            painter.setFont(font);
            painter.setPen(QColor(255, 0, 0));
            // drawText takes the baseline, not the top, so the ascent is added to make the text's
            // top edge fall on row 0.
            painter.drawText(QPoint(0, QFontMetrics(font).ascent()), QString(c.drawn));
        }
        int glyphPixels = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // QImage::Format_RGB32 keeps 0xFF in the top byte, which is masked off to compare
                // with 0x00RRGGBB values.
                const uint32_t want = expected.pixel(x, y) & 0xFFFFFF;
                ASSERT_EQ(picture[y * kWidth + x], want) << x << "," << y;
                glyphPixels += want == kRed;
            }
        // Two pictures without any text would also match, so this makes sure that glyphs were
        // really drawn.
        EXPECT_GT(glyphPixels, 100);
    }
}

TEST_F(OverlayDrawTest, EachEffectDrawsItsPasses)
{
    struct Case {
        int effect;
        const char* horz;
        const char* vert;
        std::vector<std::pair<int, int>> backgroundOffsets; // where copies in the background colour go
        bool filledBox;
    };
    const Case cases[] = {
        {kOverlayTransparent, "CENTER", "CENTER", {}, false},
        {kOverlayShadow, "CENTER", "CENTER", {{0, 1}, {1, 0}}, false},
        {kOverlayOutline, "CENTER", "CENTER", {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}, false},
        {kOverlaySolid, "CENTER", "CENTER", {}, true},
        {7, "LEFT", "TOP", {}, true}, // any other value draws as Solid
        // At the right edge the shadow's right-hand copy is clipped by the frame.
        {kOverlayShadow, "RIGHT", "BOTTOM", {{0, 1}, {1, 0}}, false},
    };
    const QFont font = ToQFont(DefaultOverlayFont());
    const QFontMetrics metrics(font);
    // The width is that of the expanded text, so this string must stay in step with the template
    // in Settings and with FixedTime.
    const int textWidth = metrics.horizontalAdvance(QString("03:04:05PM Saturday 12/14/24"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " " << c.horz << " " << c.vert);
        const auto glyphs = GlyphPixels(c.horz, c.vert);
        ASSERT_GT(glyphs.size(), 100u);
        // A copy may land on another glyph pixel or outside the frame. The comparison below gives
        // glyphs precedence and visits frame coordinates only, so neither case needs filtering
        // here.
        std::set<std::pair<int, int>> copies;
        for (const auto& [x, y] : glyphs)
            for (const auto& [dx, dy] : c.backgroundOffsets)
                copies.insert({x + dx, y + dy});
        const QPoint at = AlignOverlayText(c.horz, c.vert, kWidth, kHeight, textWidth, metrics.height());
        const QRect box(at, QSize(textWidth, metrics.height()));

        const std::vector<uint32_t> picture = Stamp(Settings(c.effect, c.horz, c.vert));
        int backgroundPixels = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t want = kFrameColor;
                // The order of these tests mirrors the order of drawing: the text goes on last and
                // covers both the shifted copies and the filled box.
                if (glyphs.count({x, y}))
                    want = kRed;
                else if (copies.count({x, y}) || (c.filledBox && box.contains(x, y)))
                    want = kBlue;
                backgroundPixels += want == kBlue;
                ASSERT_EQ(picture[y * kWidth + x], want) << x << "," << y;
            }
        // The count comes from the expected colours, which the loop has already matched to the
        // picture. It proves that a case with a background pass really had visible background
        // pixels, and that Transparent had none.
        EXPECT_EQ(backgroundPixels > 0, !c.backgroundOffsets.empty() || c.filledBox);
    }
}

TEST_F(OverlayDrawTest, TextLandsInTheFramesOwnDepth)
{
    OverlaySettings settings = Settings(kOverlayTransparent);
    settings.TextColor = ColorRef(kWhite);
    view_.SetOverlaySettings(settings);
    // The 24-bit result serves as the shape for the other depths, so the loop checks that the same
    // pixels are set and that only the value read for white differs. In 16 bits a full 5-bit
    // channel reads as 31 * 8 = 248, or 0xF8.
    FrameBuffer reference = SolidFrame(kWidth, kHeight, 24, 0);
    view_.DrawOverlay(reference);
    const std::vector<uint32_t> expected = Picture(reference);

    struct Case {
        uint16_t bits;
        uint32_t white; // white as ReadPixel gives it in that depth
    };
    for (const Case c : {Case{8, 0xFFFFFF}, Case{16, 0xF8F8F8}, Case{32, 0xFFFFFF}}) {
        SCOPED_TRACE(c.bits);
        FrameBuffer frame = SolidFrame(kWidth, kHeight, c.bits, 0);
        view_.DrawOverlay(frame);
        const std::vector<uint32_t> picture = Picture(frame);
        for (size_t i = 0; i < picture.size(); ++i)
            ASSERT_EQ(picture[i], expected[i] == kWhite ? c.white : 0u) << i % kWidth << "," << i / kWidth;
    }
}

TEST_F(OverlayDrawTest, NothingIsDrawnWhenOffEmptyOrUnreadable)
{
    struct Case {
        const char* name;
        int enable;
        const char* overlayText;
        uint32_t compression;
    };
    const Case cases[] = {
        {"overlay off", 0, "%t %w %d", 0},
        {"empty template, opaque", 1, "", 0},
        {"compressed frame", 1, "%t %w %d", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Solid is the strictest choice here, since it would fill a box behind the text if drawing
        // went ahead.
        OverlaySettings settings = Settings(kOverlaySolid);
        settings.EnableOverlay = c.enable;
        settings.OverlayText = c.overlayText;
        view_.SetOverlaySettings(settings);
        FrameBuffer frame = SolidFrame(kWidth, kHeight, 24, 0x40);
        frame.header().biCompression = c.compression;
        view_.DrawOverlay(frame);
        EXPECT_EQ(Picture(frame), Picture(SolidFrame(kWidth, kHeight, 24, 0x40)));
    }
}

TEST_F(OverlayDrawTest, TextWiderThanTheFrameIsClippedToIt)
{
    // 41 pixels of 24 bits leave one padding byte per row, which must stay untouched.
    view_.SetOverlaySettings(Settings(kOverlayOutline));
    for (const char* horz : {"CENTER", "RIGHT", "LEFT"}) {
        SCOPED_TRACE(horz);
        OverlaySettings settings = Settings(kOverlayOutline, horz, "BOTTOM");
        view_.SetOverlaySettings(settings);
        // A row holds 41 * 3 = 123 bytes and is padded to 124, so byte 123 of each row is the
        // padding checked below.
        FrameBuffer frame = SolidFrame(41, 9, 24, 0x40);
        const BitmapInfo before = frame.descriptor;
        view_.DrawOverlay(frame);
        EXPECT_EQ(std::memcmp(&before, &frame.descriptor, sizeof before), 0);
        for (int y = 0; y < 9; ++y)
            EXPECT_EQ(frame.pixels.data()[y * frame.stride() + 123], 0x40) << y;
        const std::vector<uint32_t> picture = Picture(frame);
        // Without this the padding and descriptor checks would also pass if overlong text were
        // skipped altogether instead of clipped.
        EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [](uint32_t p) { return p == kRed; }));
    }
}

TEST_F(OverlayDrawTest, LocalTimeIsReadOncePerFrame)
{
    int reads = 0;
    // The lambda refers to a local counter while view_ outlives the test body, so nothing may draw
    // through view_ once the body has returned.
    view_.SetOverlayClock([&reads] {
        ++reads;
        return FixedTime();
    });
    OverlaySettings settings = Settings(kOverlayTransparent);
    // Five tokens share one reading; separate readings could let a frame show two different
    // seconds or dates.
    settings.OverlayText = "%t %t %w %d %d";
    view_.SetOverlaySettings(settings);
    FrameBuffer frame = SolidFrame(kWidth, kHeight, 24, 0);
    view_.DrawOverlay(frame);
    EXPECT_EQ(reads, 1);

    settings.EnableOverlay = 0;
    view_.SetOverlaySettings(settings);
    view_.DrawOverlay(frame);
    // The count stays at 1 because a disabled overlay returns without asking for the time.
    EXPECT_EQ(reads, 1);
}

} // namespace
