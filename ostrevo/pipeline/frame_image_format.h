#pragma once
// The Qt image format with a frame's own pixel layout, so a frame can be drawn on or
// painted without converting it. 8-bit frames are grey indexes: index i is (i, i, i).

#include <QImage>

inline QImage::Format FrameImageFormat(int bitCount)
{
    switch (bitCount) {
    case 8:
        return QImage::Format_Grayscale8;
    case 16:
        return QImage::Format_RGB555;
    case 24:
        return QImage::Format_BGR888;
    default:
        return QImage::Format_RGB32;
    }
}
