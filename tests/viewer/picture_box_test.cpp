// The viewer's picture: its descriptor, the SetImage rules, the sunken border with the
// image pixel-exact inside it, stretched painting without shear, and the no-image text.

#include "common/bitmap_info.h"
#include "common/log_font.h"
#include "support/jpeg_test_files.h"
#include "support/temp_dir.h"
#include "viewer/jpeg_reader.h"
#include "viewer/picture_box.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Padded blue-green-red rows, top row first: the left half of every row is red, the
// right half blue, the top half of the image darker than the bottom.
std::unique_ptr<uint8_t[]> SplitImage(int width, int height)
{
    const int stride = DibStride(width, 24);
    auto pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.get() + y * stride + x * 3;
            const uint8_t level = y < height / 2 ? 128 : 255;
            p[0] = x < width / 2 ? 0 : level; // blue
            p[1] = 0;
            p[2] = x < width / 2 ? level : 0; // red
        }
    }
    return pixels;
}

QImage Painted(CPictureBox& picture)
{
    return picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The one-pixel sunken border: top row and left column in the shadow colour, bottom
// row and right column (with the top-right and bottom-left corners) in the highlight.
void ExpectSunkenBorder(const QImage& image, const QPalette& palette)
{
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb highlight = palette.color(QPalette::Light).rgb();
    ASSERT_NE(shadow, highlight);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (int x = 0; x < right; ++x)
        ASSERT_EQ(image.pixel(x, 0), shadow) << "top row at " << x;
    for (int y = 0; y < bottom; ++y)
        ASSERT_EQ(image.pixel(0, y), shadow) << "left column at " << y;
    for (int x = 0; x <= right; ++x)
        ASSERT_EQ(image.pixel(x, bottom), highlight) << "bottom row at " << x;
    for (int y = 0; y <= bottom; ++y)
        ASSERT_EQ(image.pixel(right, y), highlight) << "right column at " << y;
}

TEST(PictureBoxTest, NewPictureHasTheDefaultDescriptorAndNoImage)
{
    CPictureBox picture;
    const BitmapInfoHeader& d = picture.Descriptor();
    EXPECT_EQ(d.biSize, 40u);
    EXPECT_EQ(d.biWidth, 320);
    EXPECT_EQ(d.biHeight, -240);
    EXPECT_EQ(d.biPlanes, 1);
    EXPECT_EQ(d.biBitCount, 24);
    EXPECT_EQ(d.biCompression, 0u);
    EXPECT_EQ(d.biSizeImage, 0u);
    EXPECT_FALSE(picture.HasImage());
}

TEST(PictureBoxTest, NoImagePaintsBlackWithTheCentredText)
{
    CPictureBox picture;
    picture.resize(400, 300);
    const QImage image = Painted(picture);
    ExpectSunkenBorder(image, picture.palette());
    int textPixels = 0;
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 60, 0)) {
                ++textPixels;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else if (qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0) {
                continue;
            } else {
                ASSERT_GT(qRed(p), qBlue(p)) << "only black and the text's colour at " << x << "," << y;
            }
        }
    }
    ASSERT_GT(textPixels, 100);
    EXPECT_NEAR((left + right) / 2.0, 200, 6);
    EXPECT_NEAR((top + bottom) / 2.0, 150, 6);
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));
}

// How many columns, from the first to the last, hold pixels of this colour.
int ColumnsSpanned(const QImage& image, QRgb colour)
{
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}

// The no-image text's font is bold Verdana with a cell height of 20 and an average
// character width of 10: the text is as wide as the face's own rendering of it,
// stretched by 10 over the face's own average width.
TEST(PictureBoxTest, NoImageTextKeepsTheFontsWidth)
{
    const QString text = QStringLiteral("No Image Loaded To View");
    const QRgb colour = qRgb(255, 60, 0);
    LogFont record;
    record.lfHeight = 20;
    record.lfWeight = 700;
    record.SetFaceName("Verdana");
    const QFont ownWidth = ToQFont(record);
    QImage reference(800, 100, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
        QPainter painter(&reference);
        painter.setFont(ownWidth);
        painter.setPen(QColor(colour));
        painter.drawText(reference.rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    const double expected = ColumnsSpanned(reference, colour) * 10 / QFontMetricsF(ownWidth).averageCharWidth();

    CPictureBox picture;
    picture.resize(400, 300);
    // Within a pixel or two of hinting and of a stretch in whole percent.
    EXPECT_NEAR(ColumnsSpanned(Painted(picture), colour), expected, 3);
}

// An archive image in a control of its size plus the border, as the window sizes it
// (the width of 322 needs padded rows): every pixel inside the border is the one libjpeg
// decodes, unscaled and unshifted.
TEST(PictureBoxTest, ImageIsPaintedPixelExactInsideASunkenBorder)
{
    for (const QSize size : {QSize(320, 240), QSize(322, 100)}) {
        SCOPED_TRACE(size.width());
        TempDir dir;
        const std::string path = dir.File("image.jpg");
        ASSERT_TRUE(WriteTestJpeg(path, size.width(), size.height(), [](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5),
                                          static_cast<uint8_t>((x + y) * 3)};
        }));
        const DecodedImage expected = LoadJpegFile(path, PixelLayout::PackedRgb);
        DecodedImage image = LoadJpegFile(path, PixelLayout::PaddedBgr);
        ASSERT_EQ(image.status, JpegLoadStatus::Loaded);
        ASSERT_EQ(expected.status, JpegLoadStatus::Loaded);

        CPictureBox picture;
        picture.resize(size + QSize(2, 2));
        picture.SetImageSize(image.width, image.height);
        picture.SetImage(std::move(image.pixels), image.sizeBytes, true);
        const QImage painted = Painted(picture);

        ExpectSunkenBorder(painted, picture.palette());
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const uint8_t* rgb = expected.pixels.get() + (static_cast<size_t>(y) * size.width() + x) * 3;
                wrong += painted.pixel(x + 1, y + 1) != qRgb(rgb[0], rgb[1], rgb[2]);
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << size.width() * size.height() << " pixels";
    }
}

// A width whose rows need padding (322 × 3 = 966 bytes, stride 968) paints without
// shear; the image is stretched over the whole inside of the border.
TEST(PictureBoxTest, PaddedRowsPaintStretchedWithoutShear)
{
    constexpr int kWidth = 322;
    constexpr int kHeight = 100;
    CPictureBox picture;
    picture.resize(644, 300);
    picture.SetImageSize(kWidth, kHeight);
    picture.SetImage(SplitImage(kWidth, kHeight), int64_t{DibStride(kWidth, 24)} * kHeight, true);
    ASSERT_TRUE(picture.HasImage());

    const QImage image = Painted(picture);
    for (int y : {5, 140, 160, 295}) {
        const int level = y < 150 ? 128 : 255;
        EXPECT_EQ(image.pixel(4, y), qRgb(level, 0, 0)) << "row " << y;
        EXPECT_EQ(image.pixel(318, y), qRgb(level, 0, 0)) << "row " << y;
        EXPECT_EQ(image.pixel(326, y), qRgb(0, 0, level)) << "row " << y;
        EXPECT_EQ(image.pixel(640, y), qRgb(0, 0, level)) << "row " << y;
    }
}

TEST(PictureBoxTest, LengthOfZeroKeepsThePreviousImage)
{
    CPictureBox picture;
    picture.SetImageSize(8, 8);
    picture.SetImage(SplitImage(8, 8), DibStride(8, 24) * 8, true);
    picture.SetImage(nullptr, 0, true);
    EXPECT_TRUE(picture.HasImage());
    picture.SetImage(nullptr, -5, true);
    EXPECT_TRUE(picture.HasImage());

    picture.SetImage(nullptr, 1, true);
    EXPECT_FALSE(picture.HasImage());
}

TEST(PictureBoxTest, BlockShorterThanTheDescriptorIsNotPainted)
{
    CPictureBox picture;
    picture.resize(100, 100);
    picture.SetImageSize(64, 64);
    picture.SetImage(SplitImage(8, 8), DibStride(8, 24) * 8, true); // far too short
    const QImage image = Painted(picture);
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0)); // the no-image picture
}

} // namespace
