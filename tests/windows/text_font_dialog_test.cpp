// The overlay's font chooser: it starts from the stored record and text colour, gives the
// record back untouched when nothing was changed, carries the chosen effects and colour
// into the record, and takes Esc as Cancel and Enter as OK wherever the keyboard is.

#include "ostrevo/windows/text_font_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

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

struct KeyCase {
    const char* name;
    Qt::Key key;
    // Where the keyboard is: in the font window (its face field, its list of sizes), or
    // on the colour button.
    std::function<QWidget*(CTextFontDialog&)> focus;
    QDialog::DialogCode result;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextFontDialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TextFontDialogKeys, EndTheWholeDialogWithoutOpeningTheColourChooser)
{
    const KeyCase& c = GetParam();
    CTextFontDialog dialog(DefaultOverlayFont(), 0);
    dialog.show();
    QWidget* focus = c.focus(dialog);
    ASSERT_NE(focus, nullptr);
    focus->setFocus();

    // A colour chooser opened by the key is closed again, so the test ends either way.
    bool colourChooserOpened = false;
    QTimer::singleShot(0, [&] {
        if (auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            colourChooserOpened = true;
            chooser->reject();
        }
    });
    QTest::keyClick(focus, c.key);
    QCoreApplication::processEvents();

    EXPECT_FALSE(colourChooserOpened);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_TRUE(dialog.Fonts().isVisibleTo(&dialog)) << "the font window closed alone";
}

QWidget* FaceField(CTextFontDialog& dialog)
{
    return dialog.Fonts().findChild<QLineEdit*>();
}

QWidget* SizeList(CTextFontDialog& dialog)
{
    const QList<QListView*> lists = dialog.Fonts().findChildren<QListView*>();
    return lists.isEmpty() ? nullptr : lists.back();
}

QWidget* ColourButton(CTextFontDialog& dialog)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text().startsWith(QLatin1Char('#')))
            return button;
    return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TextFontDialogKeys,
    ::testing::Values(KeyCase{"EscapeInTheFaceField", Qt::Key_Escape, FaceField, QDialog::Rejected},
                      KeyCase{"EscapeInTheSizeList", Qt::Key_Escape, SizeList, QDialog::Rejected},
                      KeyCase{"EscapeOnTheColourButton", Qt::Key_Escape, ColourButton, QDialog::Rejected},
                      KeyCase{"EnterInTheFaceField", Qt::Key_Return, FaceField, QDialog::Accepted},
                      KeyCase{"EnterInTheSizeList", Qt::Key_Enter, SizeList, QDialog::Accepted},
                      KeyCase{"EnterOnTheColourButton", Qt::Key_Return, ColourButton, QDialog::Accepted}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
