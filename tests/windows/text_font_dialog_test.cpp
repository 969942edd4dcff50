// The overlay's font chooser: it starts from the stored record and text colour, gives the
// record back untouched when nothing was changed, and carries the chosen effects and
// colour into the record.

#include "ostrevo/windows/text_font_dialog.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(TextFontDialog, StartsFromTheRecordAndGivesItBackUnchanged)
{
    LogFont record = DefaultOverlayFont();
    record.lfUnderline = 1;
    CTextFontDialog dialog(record, 0x00204080);
    // The face that stands in for the stored one where that is not installed.
    EXPECT_EQ(dialog.Fonts().currentFont().family(), QFontInfo(ToQFont(record)).family());
    EXPECT_TRUE(dialog.Fonts().currentFont().bold());
    EXPECT_TRUE(dialog.Fonts().currentFont().underline());

    const TextFontChoice choice = dialog.Choice();
    EXPECT_EQ(choice.font, record);
    EXPECT_EQ(choice.textColor, 0x00204080u);
}

TEST(TextFontDialog, CarriesTheChosenEffectsSizeAndColourIntoTheRecord)
{
    CTextFontDialog dialog(DefaultOverlayFont(), 0);
    QFont chosen = dialog.Fonts().currentFont();
    chosen.setPointSize(24);
    chosen.setStrikeOut(true);
    chosen.setUnderline(true);
    dialog.Fonts().setCurrentFont(chosen);
    dialog.SetTextColor(QColor(0x11, 0x22, 0x33));

    const TextFontChoice choice = dialog.Choice();
    EXPECT_EQ(choice.font.lfStrikeOut, 1);
    EXPECT_EQ(choice.font.lfUnderline, 1);
    EXPECT_EQ(choice.font.lfWeight, 700);
    EXPECT_GT(choice.font.lfHeight, DefaultOverlayFont().lfHeight);
    EXPECT_EQ(choice.textColor, 0x00332211u);
}

} // namespace
