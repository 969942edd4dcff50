// Font records with a width: the Qt font keeps it as its average character width, for
// several faces, heights and widths; a width of 0 leaves the face's own.

#include "viewer/log_font_width.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct WidthCase {
    const char* face;
    int32_t height;
    int32_t width;
};

void PrintTo(const WidthCase& c, std::ostream* out)
{
    *out << c.face << ", height " << c.height << ", width " << c.width;
}

class LogFontWidthTest : public ::testing::TestWithParam<WidthCase> {};

LogFont Record(const WidthCase& c, int32_t width)
{
    LogFont record;
    record.lfHeight = c.height;
    record.lfWidth = width;
    record.lfWeight = 700;
    record.SetFaceName(c.face);
    return record;
}

TEST_P(LogFontWidthTest, AverageCharacterWidthIsTheRecordsWidth)
{
    const WidthCase c = GetParam();
    const QFont font = ToQFontKeepingWidth(Record(c, c.width));
    // Within the rounding of a stretch in whole percent and of hinted advances.
    EXPECT_NEAR(QFontMetricsF(font).averageCharWidth(), std::abs(c.width), 0.5);

    // Only the width changes: the height is the one the record gives without a width.
    const QFont unstretched = ToQFont(Record(c, 0));
    EXPECT_EQ(font.pixelSize(), unstretched.pixelSize());
    EXPECT_EQ(font.family(), unstretched.family());
    EXPECT_EQ(font.weight(), unstretched.weight());
}

INSTANTIATE_TEST_SUITE_P(Faces, LogFontWidthTest,
                         ::testing::Values(WidthCase{"Verdana", 20, 6}, WidthCase{"Verdana", 20, 16},
                                           WidthCase{"Verdana", 13, 24}, WidthCase{"Verdana", -16, 4},
                                           WidthCase{"DejaVu Serif", 20, 7}, WidthCase{"DejaVu Serif", 13, -12}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) {
                             std::string name = std::string(info.param.face) + "_height" + std::to_string(info.param.height)
                                 + "_width" + std::to_string(info.param.width);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             std::replace(name.begin(), name.end(), '-', 'm');
                             return name;
                         });

TEST(LogFontWidthTest, NoWidthKeepsTheFacesOwn)
{
    LogFont record;
    record.lfHeight = 20;
    record.lfWeight = 700;
    record.SetFaceName("Verdana");
    EXPECT_EQ(ToQFontKeepingWidth(record), ToQFont(record));
}

} // namespace
