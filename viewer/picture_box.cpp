#include "viewer/picture_box.h"

#include "viewer/log_font_width.h"

#include <QImage>
#include <QPainter>
#include <qdrawutil.h>

namespace {

// Bold Verdana, 20 pixels high and 10 wide on average, proof quality, roman family;
// fontconfig chooses a stand-in where Verdana is not installed, stretched to that width.
QFont NoImageFont()
{
    LogFont font;
    font.lfHeight = 20;
    font.lfWidth = 10;
    font.lfWeight = 700;
    font.lfQuality = 2;          // proof quality
    font.lfPitchAndFamily = 0x10; // roman family
    font.SetFaceName("Verdana");
    return ToQFontKeepingWidth(font);
}

} // namespace

CPictureBox::CPictureBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers the whole control
    SetImageSize(320, 240);
}

void CPictureBox::SetImageSize(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
    descriptor_ = MakeBitmapHeader(width, -height, 24);
    descriptor_.biSizeImage = 0;
}

void CPictureBox::SetImage(std::unique_ptr<uint8_t[]> pixels, int64_t lengthBytes, bool repaint)
{
    if (lengthBytes <= 0)
        return;
    pixels_ = std::move(pixels);
    lengthBytes_ = lengthBytes;
    if (repaint)
        update();
}

void CPictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, kBorderWidth);
    // A block shorter than the descriptor declares is never read past its end.
    const bool paintable = pixels_ && width_ > 0 && height_ > 0
        && lengthBytes_ >= int64_t{DibStride(width_, 24)} * height_;
    if (!paintable) {
        PaintNoImage(painter);
        return;
    }
    // Nearest-neighbour stretch over the inside of the border, aspect ratio not kept;
    // pixel for pixel when the control is the image's size plus the border.
    const QImage image(pixels_.get(), width_, height_, DibStride(width_, 24), QImage::Format_BGR888);
    painter.drawImage(InsideBorder(), image);
}

QRect CPictureBox::InsideBorder() const
{
    return rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
}

void CPictureBox::PaintNoImage(QPainter& painter)
{
    const QRect inside = InsideBorder();
    painter.fillRect(inside, Qt::black);
    painter.setFont(NoImageFont());
    painter.setPen(QColor(255, 60, 0));
    painter.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("No Image Loaded To View"));
}
