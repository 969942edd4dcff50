// The level meter: the filled width for ranges and positions (empty and reversed ranges,
// positions beyond the ends, negative ranges), its colours and the palette's defaults,
// the centred text in inverse colours over the bar, repaints only when what it shows
// changes, the step and the messages' results.

#include "ostrevo/windows/meter_bar.h"
#include "support/wait_until.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Paints the meter into images and compares pixels, counts its paint events, and checks the values
// its setters return. Most picture tests use a red bar over blue: MakeRedOverBlue sets the
// colours, Painted takes the picture, and FilledWidth measures the bar or FindText collects what
// is neither fill. Texts are compared with a picture drawn independently by ExpectedPicture. The
// repaint tests need a shown window and a running event loop, while the others work on a meter
// that is never shown.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// The meter takes red in the lowest byte, while QRgb has it in the third, so the two forms of a
// colour are kept apart: passing kRed to a setter would give blue.
constexpr uint32_t kRedRef = 0x000000FF;   // 0x00BBGGRR
constexpr uint32_t kBlueRef = 0x00FF0000;
constexpr uint32_t kGreenRef = 0x0000FF00;
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

QImage Painted(CMeterBar& meter)
{
    // RGB32 makes every pixel read back as opaque, so pixels can be compared directly with qRgb
    // values.
    return meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A meter of the given width, 20 pixels high, with a red bar over blue.
void MakeRedOverBlue(CMeterBar& meter, int widthPx, int heightPx = 20)
{
    meter.resize(widthPx, heightPx);
    meter.SetFillColor(kRedRef);
    meter.SetBackgroundColor(kBlueRef);
}

// The number of red pixels from the left edge of the middle row, after which the row
// must be blue to its end.
int FilledWidth(const QImage& image, int left = 0, int right = -1)
{
    // Both bounds are inclusive, and the default -1 stands for the last column. A framed meter
    // passes the columns inside its frame.
    if (right < 0)
        right = image.width() - 1;
    const int y = image.height() / 2;
    int x = left;
    while (x <= right && image.pixel(x, y) == kRed)
        ++x;
    const int filled = x - left;
    // Without this check a second red stretch or a wrong colour further right would go unnoticed,
    // because the count stops at the first pixel that is not red.
    for (; x <= right; ++x)
        EXPECT_EQ(image.pixel(x, y), kBlue) << "at x " << x << " after " << filled << " red pixels";
    return filled;
}

// --- Filled width ------------------------------------------------------------------------

struct FillCase {
    std::string name;
    // GoogleTest finds this by its name and prints the case's name in messages instead of the
    // bytes of the structure.
    friend void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }
    int32_t minimum;
    int32_t maximum;
    int32_t position;
    int widthPx;
    int filledPx;
};

class MeterFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(MeterFillTest, BarCoversTheTruncatedShareOfTheWidth)
{
    const FillCase& c = GetParam();
    CMeterBar meter;
    MakeRedOverBlue(meter, c.widthPx);
    // The centred text would cross the middle row, which is the row FilledWidth reads.
    meter.ShowMeterText(false);
    meter.SetRange(c.minimum, c.maximum);
    meter.SetPosition(c.position);
    EXPECT_EQ(FilledWidth(Painted(meter)), c.filledPx);
    // Limiting to the range happens in the drawing alone: position 300 of 0..128 fills all 100
    // pixels, yet Position() still returns 300.
    EXPECT_EQ(meter.Position(), c.position) << "the position is kept as given";
}

// The width is (position - minimum) * width / (maximum - minimum), cut down to whole pixels: 2 *
// 100 / 3 gives 66, and in -100..-20 the position -60 gives 40 * 100 / 80 = 50. Empty and reversed
// ranges fill nothing, wherever the position is. The whole int range has a span of 2^32 - 1, and
// kIntMax times the width is larger still, so 32-bit arithmetic would not be enough for these
// cases.
INSTANTIATE_TEST_SUITE_P(
    RangesAndPositions, MeterFillTest,
    ::testing::Values(
        FillCase{"Percent37", 0, 100, 37, 200, 74},
        FillCase{"MotionHalf", 0, 128, 64, 100, 50},
        FillCase{"ThirdTruncated", 0, 3, 1, 100, 33},
        FillCase{"TwoThirdsTruncatedNotRounded", 0, 3, 2, 100, 66},
        FillCase{"AtMinimum", 0, 128, 0, 100, 0},
        FillCase{"AtMaximum", 0, 128, 128, 100, 100},
        FillCase{"BeyondMaximumIsFull", 0, 128, 300, 100, 100},
        FillCase{"BelowMinimumIsEmpty", 0, 128, -5, 100, 0},
        FillCase{"EmptyRangeZeroToZero", 0, 0, 0, 100, 0},
        FillCase{"EmptyRangePositionAbove", 5, 5, 7, 100, 0},
        FillCase{"ReversedRange", 100, 0, 50, 100, 0},
        FillCase{"RangeAcrossZero", -50, 50, 0, 100, 50},
        FillCase{"NegativeRange", -100, -20, -60, 100, 50},
        FillCase{"NegativeRangeAtItsMaximum", -100, -20, -20, 100, 100},
        FillCase{"WholeIntRangeMiddle", kIntMin, kIntMax, 0, 100, 50},
        FillCase{"WholeIntRangeTop", kIntMin, kIntMax, kIntMax, 100, 100},
        FillCase{"FarBeyondATinyRange", 0, 1, kIntMax, 100, 100},
        FillCase{"FarBelowATinyRange", 0, 1, kIntMin, 100, 0}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST(MeterBarTest, ResizedMeterFillsItsNewWidth)
{
    CMeterBar meter;
    MakeRedOverBlue(meter, 100);
    meter.ShowMeterText(false);
    meter.SetPosition(50);
    EXPECT_EQ(FilledWidth(Painted(meter)), 50);
    // The position is not set again, so the bar has to follow from the current width: 50 of 0..100
    // on 240 pixels is 120.
    meter.resize(240, 20);
    EXPECT_EQ(FilledWidth(Painted(meter)), 120);
}

TEST(MeterBarTest, FramedMeterFillsTheInsideOfItsFrame)
{
    CMeterBar meter;
    MakeRedOverBlue(meter, 104);
    meter.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    meter.setLineWidth(2);
    meter.ShowMeterText(false);
    meter.SetPosition(50);
    const QImage image = Painted(meter);
    // A frame of 2 pixels on both sides leaves columns 2 to 101 of 104, which is 100 pixels, half
    // of them filled.
    EXPECT_EQ(FilledWidth(image, 2, 101), 50);
    for (int x : {0, 1, 102, 103}) {
        EXPECT_NE(image.pixel(x, 10), kRed) << "frame at x " << x;
        EXPECT_NE(image.pixel(x, 10), kBlue) << "frame at x " << x;
    }
}

// --- Colours ---------------------------------------------------------------------------

TEST(MeterBarTest, BarAndBackgroundAreTheStoredColorRefs)
{
    CMeterBar meter;
    meter.resize(100, 20);
    meter.ShowMeterText(false);
    meter.SetPosition(50);
    // Three different channel values in each colour, so that swapped red and blue cannot pass as
    // they would with a grey.
    meter.SetFillColor(0x00336699);       // red 0x99, green 0x66, blue 0x33
    meter.SetBackgroundColor(0x00CCBBAA); // red 0xAA, green 0xBB, blue 0xCC
    const QImage image = Painted(meter);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x99, 0x66, 0x33));
    // Column 49 is the last of the bar and column 50 the first of the rest. Together with rows 0
    // and 19 this shows that both parts reach the top and bottom edges.
    EXPECT_EQ(image.pixel(49, 19), qRgb(0x99, 0x66, 0x33));
    EXPECT_EQ(image.pixel(50, 0), qRgb(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(image.pixel(99, 19), qRgb(0xAA, 0xBB, 0xCC));
}

TEST(MeterBarTest, DefaultColoursAreThePalettesHighlightAndBase)
{
    CMeterBar meter;
    meter.resize(100, 20);
    meter.ShowMeterText(false);
    meter.SetPosition(50);
    const QImage image = Painted(meter);
    // If the palette had the same colour for both, the checks below could not tell the bar from
    // the background.
    ASSERT_NE(meter.palette().color(QPalette::Highlight), meter.palette().color(QPalette::Base));
    EXPECT_EQ(image.pixel(10, 10), meter.palette().color(QPalette::Highlight).rgb());
    EXPECT_EQ(image.pixel(90, 10), meter.palette().color(QPalette::Base).rgb());
}

// --- Text --------------------------------------------------------------------------------

// The meter's picture as described: both parts filled, then the text centred in the whole
// meter twice, clipped to the bar in one colour and to the rest in the other.
QImage ExpectedPicture(const CMeterBar& meter, int filledPx, QColor overBar, QColor overRest, const QString& text)
{
    // The new image holds undefined pixels until the two fills below cover it.
    QImage image(meter.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    const QRect all = image.rect();
    const QRect bar(0, 0, filledPx, all.height());
    const QRect rest(filledPx, 0, all.width() - filledPx, all.height());
    painter.fillRect(bar, QColor(kRed));
    painter.fillRect(rest, QColor(kBlue));
    painter.setFont(meter.font());
    painter.setClipRect(bar);
    painter.setPen(overBar);
    // Laid out in the whole area both times, with just the clip changing, so the two halves of a
    // letter cut by the bar's edge meet exactly.
    painter.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.setClipRect(rest);
    painter.setPen(overRest);
    painter.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, text);
    return image;
}

// The pixels of the text: those that differ from the fill of their part.
struct TextPixels {
    // Stays a null rectangle while no text pixel is found, which is how the tests recognise a
    // meter without text.
    QRect box;                       // around every text pixel
    std::vector<QRgb> overBar;
    std::vector<QRgb> overRest;
};

TextPixels FindText(const QImage& image, int filledPx)
{
    TextPixels text;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Columns 0 to filledPx - 1 belong to the bar. A wrong filledPx would make plain fill
            // count as text.
            const bool overBar = x < filledPx;
            if (pixel == (overBar ? kRed : kBlue))
                continue;
            (overBar ? text.overBar : text.overRest).push_back(pixel);
            // Uniting with a null rectangle gives the other one, so the first pixel needs no
            // special case.
            text.box |= QRect(x, y, 1, 1);
        }
    }
    return text;
}

struct TextCase {
    std::string name;
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
    int32_t position;
    // A null string leaves the meter to show its percentage.
    QString storedText;
    QString shownText;
};

class MeterTextTest : public ::testing::TestWithParam<TextCase> {};

// Range 0..100 on 200 pixels: the bar ends at twice the position.
TEST_P(MeterTextTest, TextIsCentredInInverseColours)
{
    const TextCase& c = GetParam();
    CMeterBar meter;
    MakeRedOverBlue(meter, 200, 40);
    meter.SetText(c.storedText);
    meter.SetPosition(c.position);
    // For position 150 this is 300, beyond the 200 pixels of the meter: the bar is simply full,
    // while the percentage still reads 150%.
    const int filledPx = 2 * c.position;
    const QImage image = Painted(meter);
    EXPECT_EQ(image, ExpectedPicture(meter, filledPx, QColor(kBlue), QColor(kRed), c.shownText));

    // Over the bar the text is in the background colour, over the rest in the bar colour;
    // antialiased edges blend the two, never anything else.
    const TextPixels text = FindText(image, filledPx);
    // With no text found the loops below would check nothing and pass.
    ASSERT_FALSE(text.box.isEmpty());
    EXPECT_NEAR(text.box.center().x(), 100, 2) << "centred across the whole meter";
    EXPECT_NEAR(text.box.center().y(), 20, 4) << "centred from top to bottom";
    // The bar ends at column filledPx - 1, so text lies over it exactly when the box begins before
    // filledPx. QRect::right() is the last column inside the box, so text lies over the rest when
    // right() is filledPx or more.
    EXPECT_EQ(text.overBar.empty(), filledPx <= text.box.left());
    EXPECT_EQ(text.overRest.empty(), filledPx > text.box.right());
    for (QRgb pixel : text.overBar)
        EXPECT_TRUE(qGreen(pixel) == 0 && qBlue(pixel) > 0) << std::hex << pixel;
    for (QRgb pixel : text.overRest)
        EXPECT_TRUE(qGreen(pixel) == 0 && qRed(pixel) > 0) << std::hex << pixel;
}

INSTANTIATE_TEST_SUITE_P(
    PercentageAndOwnText, MeterTextTest,
    ::testing::Values(TextCase{"Percent37", 37, QString(), QStringLiteral("37%")},
                      TextCase{"BarUnderHalfTheText", 50, QString(), QStringLiteral("50%")},
                      TextCase{"EmptyBar", 0, QString(), QStringLiteral("0%")},
                      TextCase{"FullBar", 100, QString(), QStringLiteral("100%")},
                      TextCase{"BeyondTheMaximum", 150, QString(), QStringLiteral("150%")},
                      TextCase{"OwnTextInsteadOfThePercentage", 50, QStringLiteral("Motion Detection Meter: 64"),
                               QStringLiteral("Motion Detection Meter: 64")}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(MeterBarTest, TextColourIsUsedOverBothParts)
{
    CMeterBar meter;
    MakeRedOverBlue(meter, 200, 40);
    // A text colour of its own replaces the inverse pair, so the expected picture has green on
    // both sides.
    meter.SetTextColor(kGreenRef);
    meter.SetPosition(50);
    const QImage image = Painted(meter);
    EXPECT_EQ(image, ExpectedPicture(meter, 100, QColor(0, 255, 0), QColor(0, 255, 0), QStringLiteral("50%")));
    const TextPixels text = FindText(image, 100);
    // At position 50 the bar ends in the middle of the centred text, so both parts must contain
    // some of it; otherwise one of the loops would have nothing to check.
    ASSERT_FALSE(text.overBar.empty());
    ASSERT_FALSE(text.overRest.empty());
    for (QRgb pixel : text.overBar)
        EXPECT_GT(qGreen(pixel), 0) << std::hex << pixel;
    for (QRgb pixel : text.overRest)
        EXPECT_GT(qGreen(pixel), 0) << std::hex << pixel;
}

// The station sets a single blank at start so that no percentage shows; hidden text and
// an empty range show none either.
TEST(MeterBarTest, NoTextShowsWithABlankHiddenTextOrAnEmptyRange)
{
    const std::vector<std::pair<std::string, std::function<void(CMeterBar&)>>> cases = {
        {"blank text", [](CMeterBar& m) { m.SetText(QStringLiteral(" ")); }},
        {"text hidden", [](CMeterBar& m) { m.ShowMeterText(false); }},
        {"empty range", [](CMeterBar& m) { m.SetRange(64, 64); }},
    };
    for (const auto& [name, hide] : cases) {
        CMeterBar meter;
        MakeRedOverBlue(meter, 128, 40);
        meter.SetRange(0, 128);
        // Runs after the common range, because the last case replaces that range with 64..64.
        hide(meter);
        meter.SetPosition(64);
        // In 0..128 on 128 pixels position 64 fills 64 of them; the empty range fills none, and
        // FindText must be told so.
        const int filledPx = meter.Minimum() < meter.Maximum() ? 64 : 0;
        const TextPixels text = FindText(Painted(meter), filledPx);
        EXPECT_TRUE(text.box.isEmpty()) << name << ": text at " << text.box.x() << ", " << text.box.y();
    }
}

// --- Repaints ----------------------------------------------------------------------------

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the watched widget still paints as usual.
        return false;
    }
};

struct RepaintCase {
    std::string name;
    friend void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.name; }
    // Brings the meter to its starting state; the paints this causes are not judged.
    std::function<void(CMeterBar&)> before;
    std::function<void(CMeterBar&)> change;
    bool repaints;
};

// A shown window with a meter 50 pixels wide and a second widget: once that widget has
// painted after a change, any repaint the change asked of the meter has happened too.
class MeterRepaintTest : public ::testing::TestWithParam<RepaintCase> {
protected:
    void SetUp() override
    {
        // The meter takes rows 0 to 19 and the witness rows 30 to 49. They do not overlap, so
        // painting the witness gives no cause to paint the meter.
        window_.resize(200, 60);
        meter_.setGeometry(0, 0, 50, 20);
        witness_.setGeometry(0, 30, 50, 20);
        meter_.installEventFilter(&meterPaints_);
        witness_.installEventFilter(&witnessPaints_);
        window_.show();
        // Widgets in a window that is not yet exposed may get no paint events, and the waits below
        // would then run out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    int MeterPaintsAfter(const std::function<void(CMeterBar&)>& change)
    {
        // Both counts start from zero, so paints from showing the window or from an earlier change
        // are left out.
        meterPaints_.paints = 0;
        witnessPaints_.paints = 0;
        change(meter_);
        // update() just posts a request that the event loop serves later. Asking after the change
        // puts the witness's paint no earlier than the meter's.
        witness_.update();
        EXPECT_TRUE(WaitUntil([this] { return witnessPaints_.paints > 0; }));
        return meterPaints_.paints;
    }

    // Must be declared before its two children: members are destroyed in reverse order, so the
    // children leave the window before it goes. The other way round the window would delete
    // widgets it does not own on the heap.
    QWidget window_;
    CMeterBar meter_{&window_};
    QWidget witness_{&window_};
    PaintCounter meterPaints_;
    PaintCounter witnessPaints_;
};

TEST_P(MeterRepaintTest, RepaintsOnlyWhenWhatItShowsChanges)
{
    const RepaintCase& c = GetParam();
    // Waiting for the witness here also uses up the repaint of the starting state, which would
    // otherwise be counted for the change.
    MeterPaintsAfter(c.before);
    const int paints = MeterPaintsAfter(c.change);
    if (c.repaints)
        EXPECT_GE(paints, 1);
    else
        EXPECT_EQ(paints, 0);
}

std::function<void(CMeterBar&)> At(int32_t minimum, int32_t maximum, int32_t position, const QString& text)
{
    // Captures by value, because the returned function runs long after the parameters are gone.
    return [=](CMeterBar& m) {
        m.SetRange(minimum, maximum);
        m.SetText(text);
        m.SetPosition(position);
    };
}

// Used as the change, on top of a state from At. With the percentage shown, going from 36 to 37 of
// 0..100 must repaint although 18 and 18.5 pixels both fill 18, because the text differs. From 370
// to 379 of 0..1000 both stay the same, 37% and 18 pixels, so nothing is repainted.
std::function<void(CMeterBar&)> ToPosition(int32_t position)
{
    return [=](CMeterBar& m) { m.SetPosition(position); };
}

// Hides the percentage, so that in the cases using it the bar's column alone decides about a
// repaint. With the default step of 1, one step from 50 to 51 would stay at 25 pixels; two steps
// to 52 reach 26.
const QString kBlank = QStringLiteral(" ");

// On 50 pixels, positions 370 to 379 of 0..1000 all fill 18 pixels; 380 fills 19.
INSTANTIATE_TEST_SUITE_P(
    Changes, MeterRepaintTest,
    ::testing::Values(
        RepaintCase{"PositionInTheSameColumn", At(0, 1000, 370, kBlank), ToPosition(379), false},
        RepaintCase{"PositionInTheNextColumn", At(0, 1000, 370, kBlank), ToPosition(380), true},
        RepaintCase{"PositionBackToTheSameColumn", At(0, 1000, 370, kBlank), ToPosition(370), false},
        RepaintCase{"FurtherBeyondTheMaximum", At(0, 128, 300, kBlank), ToPosition(400), false},
        RepaintCase{"FurtherBelowTheMinimum", At(0, 128, -5, kBlank), ToPosition(-50), false},
        RepaintCase{"PercentageChangesInTheSameColumn", At(0, 100, 36, QString()), ToPosition(37), true},
        RepaintCase{"PercentageStaysInTheSameColumn", At(0, 1000, 370, QString()), ToPosition(379), false},
        RepaintCase{"SameText", At(0, 100, 36, kBlank), [](CMeterBar& m) { m.SetText(kBlank); }, false},
        RepaintCase{"NewText", At(0, 100, 36, kBlank),
                    [](CMeterBar& m) { m.SetText(QStringLiteral("Motion Detection Meter: 36")); }, true},
        RepaintCase{"TextShownAgain", At(0, 100, 36, QString()), [](CMeterBar& m) { m.ShowMeterText(true); },
                    false},
        RepaintCase{"TextHidden", At(0, 100, 36, QString()), [](CMeterBar& m) { m.ShowMeterText(false); }, true},
        RepaintCase{"SameFillColour", [](CMeterBar& m) { m.SetFillColor(kRedRef); },
                    [](CMeterBar& m) { m.SetFillColor(kRedRef); }, false},
        RepaintCase{"NewFillColour", [](CMeterBar& m) { m.SetFillColor(kRedRef); },
                    [](CMeterBar& m) { m.SetFillColor(kGreenRef); }, true},
        RepaintCase{"NewBackgroundColour", [](CMeterBar&) {},
                    [](CMeterBar& m) { m.SetBackgroundColor(kBlueRef); }, true},
        RepaintCase{"NewTextColour", [](CMeterBar&) {}, [](CMeterBar& m) { m.SetTextColor(kGreenRef); }, true},
        RepaintCase{"RangeThatMovesTheBar", At(0, 100, 50, kBlank),
                    [](CMeterBar& m) { m.SetRange(0, 200); }, true},
        RepaintCase{"RangeThatKeepsTheBar", At(0, 100, 50, kBlank),
                    [](CMeterBar& m) { m.SetRange(0, 100); }, false},
        RepaintCase{"Step", At(0, 100, 50, kBlank), [](CMeterBar& m) { m.SetStep(10); }, false},
        RepaintCase{"StepToTheNextColumn", At(0, 100, 50, kBlank), [](CMeterBar& m) { m.StepIt(); m.StepIt(); },
                    true}),
    [](const ::testing::TestParamInfo<RepaintCase>& info) { return info.param.name; });

// --- Step and messages -------------------------------------------------------------------

TEST(MeterBarTest, NewMeterHasTheDefaults)
{
    CMeterBar meter;
    EXPECT_EQ(meter.Minimum(), 0);
    EXPECT_EQ(meter.Maximum(), 100);
    EXPECT_EQ(meter.Position(), 0);
    EXPECT_TRUE(meter.Text().isEmpty());
    // Setters return the value they replace, so these calls read the defaults that have no getter
    // used here: a step of 1 and the default colour three times.
    EXPECT_EQ(meter.SetStep(5), 1);
    EXPECT_EQ(meter.SetFillColor(kRedRef), CMeterBar::kDefaultColor);
    EXPECT_EQ(meter.SetBackgroundColor(kBlueRef), CMeterBar::kDefaultColor);
    EXPECT_EQ(meter.SetTextColor(kGreenRef), CMeterBar::kDefaultColor);
}

TEST(MeterBarTest, SettersReturnWhatTheyReplace)
{
    CMeterBar meter;
    meter.SetRange(-10, 128);
    EXPECT_EQ(meter.Minimum(), -10);
    EXPECT_EQ(meter.Maximum(), 128);
    EXPECT_EQ(meter.SetPosition(64), 0);
    // 200 lies above the maximum of 128 and is stored all the same, as the next line confirms.
    EXPECT_EQ(meter.SetPosition(200), 64);
    EXPECT_EQ(meter.Position(), 200);
    meter.SetFillColor(kRedRef);
    EXPECT_EQ(meter.SetFillColor(kGreenRef), kRedRef);
    meter.SetBackgroundColor(kBlueRef);
    EXPECT_EQ(meter.SetBackgroundColor(kRedRef), kBlueRef);
    meter.SetTextColor(kGreenRef);
    // Setting kDefaultColor gives up the own text colour, and the colour replaced is still
    // returned.
    EXPECT_EQ(meter.SetTextColor(CMeterBar::kDefaultColor), kGreenRef);
    meter.SetText(QStringLiteral("Motion Detection Meter: 64"));
    EXPECT_EQ(meter.Text(), QStringLiteral("Motion Detection Meter: 64"));
}

struct StepCase {
    std::string name;
    friend void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }
    int32_t start;
    int32_t step;
    // How many times StepIt is called.
    int steps;
    int32_t end;
};

class MeterStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(MeterStepTest, StepItMovesByTheStepAndReturnsThePreviousPosition)
{
    const StepCase& c = GetParam();
    CMeterBar meter;
    meter.SetPosition(c.start);
    meter.SetStep(c.step);
    // Carries the position from one step to the next, so a step that returned its new position
    // instead of the old one fails in the first round.
    int32_t expectedPrevious = c.start;
    for (int i = 0; i < c.steps; ++i) {
        const int32_t previous = meter.StepIt();
        EXPECT_EQ(previous, expectedPrevious) << "step " << i;
        expectedPrevious = meter.Position();
    }
    EXPECT_EQ(meter.Position(), c.end);
}

// The range does not limit a step: 90 + 40 gives 130 in 0..100, and three steps of -7 from 10 give
// -11. The limits of int32_t do: from kIntMax - 3 the steps of 2 reach kIntMax - 1, then kIntMax
// instead of wrapping round, and stay there.
INSTANTIATE_TEST_SUITE_P(
    Steps, MeterStepTest,
    ::testing::Values(StepCase{"DefaultStepOfOne", 0, 1, 3, 3},
                      StepCase{"TenAtATime", 20, 10, 4, 60},
                      StepCase{"PastTheMaximumUnclamped", 90, 40, 1, 130},
                      StepCase{"Backwards", 10, -7, 3, -11},
                      StepCase{"StopsAtTheTopOfInt", kIntMax - 3, 2, 3, kIntMax},
                      StepCase{"StopsAtTheBottomOfInt", kIntMin + 3, -2, 3, kIntMin}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST(MeterBarTest, OffsetPositionMovesByTheDeltaAndTheBarFollows)
{
    CMeterBar meter;
    MakeRedOverBlue(meter, 100);
    meter.ShowMeterText(false);
    meter.SetPosition(30);
    // Returns the position before the move, like SetPosition: 30 now, with the meter at 75
    // afterwards.
    EXPECT_EQ(meter.OffsetPosition(45), 30);
    EXPECT_EQ(FilledWidth(Painted(meter)), 75);
    EXPECT_EQ(meter.OffsetPosition(-100), 75);
    // The offset may leave the range downwards too. 75 - 100 is kept as -25, and the bar is drawn
    // empty.
    EXPECT_EQ(meter.Position(), -25);
    EXPECT_EQ(FilledWidth(Painted(meter)), 0);
    meter.SetStep(20);
    meter.SetPosition(40);
    meter.StepIt();
    // 40 plus the step of 20 is 60, which shows that StepIt moves the drawn bar and not just the
    // stored number.
    EXPECT_EQ(FilledWidth(Painted(meter)), 60);
}

} // namespace
