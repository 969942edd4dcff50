// Texts under the camera panes fit their width: a long text is drawn smaller, a short
// one in the label's own font.

#include "ostrevo/windows/fitting_label.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Checks the font a label chooses for its text at a given width, first through FittingLabel and
// then through FontFittingWidth directly. Expected results come from measuring the text with the
// fonts of the machine, so no pixel widths of texts are written down here.
const QString kForecast = QStringLiteral("Forecast Disk Usage: 558.40 KB, Used so far: 52.05 KB");

struct WidthCase {
    int widthPx;
    const char* text;
};

class FittingLabelWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(FittingLabelWidth, TheDrawnTextFitsAndShrinksOnlyWhenItMust)
{
    FittingLabel label(QString::fromUtf8(GetParam().text));
    // Sets the width without showing the label; FittedFont has to work from the geometry alone.
    label.resize(GetParam().widthPx, 18);
    const QFont fitted = label.FittedFont();
    const qreal ownAdvance = QFontMetricsF(label.font()).horizontalAdvance(label.text());
    EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(label.text()), label.contentsRect().width());
    // Which widths need a smaller font depends on the installed fonts, so the label's own font is
    // measured to choose the check: unchanged if the text fits, strictly smaller if not.
    if (ownAdvance <= label.contentsRect().width())
        EXPECT_EQ(fitted, label.font());
    else
        EXPECT_LT(fitted.pointSizeF(), label.font().pointSizeF());
}

INSTANTIATE_TEST_SUITE_P(Widths, FittingLabelWidth,
                         ::testing::Values(WidthCase{642, "Forecast Disk Usage: 558.40 KB, Used so far: 52.05 KB"},
                                           WidthCase{322, "Forecast Disk Usage: 558.40 KB, Used so far: 52.05 KB"},
                                           WidthCase{228, "Forecast Disk Usage: 558.40 KB, Used so far: 52.05 KB"},
                                           WidthCase{228, "Archive 14 of 150   [0days 0hr 0min 5sec]"},
                                           WidthCase{228, "Frame Rate [2.50 FPS] [0.40 Delta]"}));

TEST(FontFittingWidth, NeverGoesBelowAReadableSize)
{
    QFont font;
    font.setPointSizeF(10);
    // 10 pixels cannot hold this text at a readable size, so the lower limit wins over fitting,
    // and the text may then be wider than the label.
    EXPECT_GE(FontFittingWidth(font, kForecast, 10).pointSizeF(), 5.0);
}

} // namespace
