/*
 * Pins the 60-byte font record and its conversion to and from QFont. SampleFont supplies a font
 * with every field set, which the byte layout and both conversions are checked against. The
 * height's sign matters throughout: negative asks for a character height, positive for a cell
 * height, and the two lead to different pixel sizes.
 */
#include "common/log_font.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

LogFont SampleFont()
{
    LogFont f;
    f.lfHeight = -19;
    f.lfWidth = 7;
    // The four bytes differ, so a wrong byte order shows in the stored record.
    f.lfEscapement = 0x01020304;
    f.lfOrientation = -2;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 1;
    f.lfStrikeOut = 1;
    f.lfCharSet = 0xEE;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 2;
    f.lfQuality = 4;
    f.lfPitchAndFamily = 0x22;
    f.SetFaceName("DejaVu Sans");
    return f;
}

} // namespace

TEST(LogFont, StoredBytesAreTheLittleEndianRecord)
{
    const LogFont font = SampleFont();
    const auto bytes = font.ToBytes();
    ASSERT_EQ(bytes.size(), 60u);
    // Five 32-bit fields and eight single bytes make 28 bytes, and the face name takes the
    // remaining 32.
    const uint8_t head[] = {
        0xED, 0xFF, 0xFF, 0xFF, // lfHeight -19
        0x07, 0x00, 0x00, 0x00, // lfWidth
        0x04, 0x03, 0x02, 0x01, // lfEscapement
        0xFE, 0xFF, 0xFF, 0xFF, // lfOrientation -2
        0xBC, 0x02, 0x00, 0x00, // lfWeight 700
        1, 1, 1, 0xEE, 3, 2, 4, 0x22,
    };
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 28, "DejaVu Sans", 12), 0); // with its NUL
    for (size_t i = 28 + 12; i < 60; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    EXPECT_EQ(LogFont::FromBytes(bytes.data()), font);
}

TEST(LogFont, FaceNamesKeepRoomForTheirTerminator)
{
    LogFont font;
    // Of 40 characters 31 are kept, which leaves the record's last byte, 59, for the NUL.
    font.SetFaceName(std::string(40, 'x'));
    EXPECT_EQ(font.FaceName(), std::string(31, 'x'));
    EXPECT_EQ(font.ToBytes()[59], 0);
    // A stored record whose face fills all 32 bytes still reads as at most 32 bytes.
    auto bytes = font.ToBytes();
    // Overwriting that NUL leaves a face with no terminator, so the reader has to stop at the
    // field's end by itself.
    bytes[59] = 'y';
    EXPECT_EQ(LogFont::FromBytes(bytes.data()).FaceName(), std::string(31, 'x') + "y");
}

TEST(LogFont, DefaultOverlayFontIsBoldVerdana13)
{
    const LogFont font = DefaultOverlayFont();
    // Only three fields are set here, so the comparison also holds all the others to their
    // defaults.
    LogFont expected;
    expected.lfHeight = 13;
    expected.lfWeight = 700;
    expected.SetFaceName("Verdana");
    EXPECT_EQ(font, expected);
}

TEST(LogFont, ToQFontCarriesFaceWeightAndStyles)
{
    const QFont font = ToQFont(SampleFont());
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_EQ(font.pixelSize(), 19); // a negative height is the character height

    LogFont plain;
    plain.lfHeight = -12;
    plain.SetFaceName("Verdana");
    const QFont regular = ToQFont(plain);
    EXPECT_EQ(regular.family(), "Verdana"); // a face not installed still asks for itself
    EXPECT_EQ(regular.weight(), QFont::Normal);
    EXPECT_FALSE(regular.italic());
    EXPECT_FALSE(regular.underline());
    EXPECT_FALSE(regular.strikeOut());
}

TEST(LogFont, PositiveHeightIsTheCellHeightWithinAPixel)
{
    // The cell (ascent + descent) fits the height and misses it by at most one pixel.
    for (int32_t height = 6; height <= 80; ++height) {
        LogFont font = DefaultOverlayFont();
        font.lfHeight = height;
        // Qt may substitute another font for Verdana, so the limits have to hold for whatever font
        // it measures.
        const QFontMetrics metrics(ToQFont(font));
        const int cell = metrics.ascent() + metrics.descent();
        EXPECT_LE(cell, height);
        EXPECT_GE(cell, height - 1);
    }
}

TEST(LogFont, FromQFontRoundTripsWeightAndStyles)
{
    const LogFont back = FromQFont(ToQFont(SampleFont()));
    EXPECT_EQ(back.FaceName(), "DejaVu Sans");
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfItalic, 1);
    EXPECT_EQ(back.lfUnderline, 1);
    EXPECT_EQ(back.lfStrikeOut, 1);
    // The sample went in with height -19, but the way back yields a positive cell height, so the
    // height itself does not round-trip.
    EXPECT_GT(back.lfHeight, 0);
}
