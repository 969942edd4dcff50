#pragma once
// The viewer's picture (control 1000): owns the pixels of the image shown and paints
// them inside a one-pixel sunken border, stretched over the rest of its area (pixel for
// pixel when the control is the image's size plus the border), or black with "No Image
// Loaded To View" when it holds none. Window thread only.

#include "common/bitmap_info.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class CPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit CPictureBox(QWidget* parent = nullptr);

    // Rebuilds the descriptor for a top-down 24-bit image of this size; no repaint.
    void SetImageSize(int32_t width, int32_t height);
    // Takes the pixels (blue, green, red, rows padded to four bytes, top row first; none
    // means no image). A length of 0 or less changes nothing and frees nothing.
    void SetImage(std::unique_ptr<uint8_t[]> pixels, int64_t lengthBytes, bool repaint);

    bool HasImage() const { return pixels_ != nullptr; }
    const BitmapInfoHeader& Descriptor() const { return descriptor_; }
    int64_t PixelLengthBytes() const { return lengthBytes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kBorderWidth = 1;

    QRect InsideBorder() const;
    void PaintNoImage(class QPainter& painter);

    std::unique_ptr<uint8_t[]> pixels_;
    int64_t lengthBytes_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    BitmapInfoHeader descriptor_;
};
