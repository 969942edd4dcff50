/*
 * Draws the current pictures of the active slots into one image and publishes it as a JPEG from a
 * background thread. ComposeSlotGrid takes a snapshot of each slot, fits the usable pictures into
 * cells and turns the result into a bottom-up FrameBuffer, the form its encoder input shares with
 * camera frames. The publisher repeats this on a fixed schedule while its picture is watched. It
 * keeps only a reference to the views, so they must outlive it.
 */
#include "ostrevo/remote/slot_grid.h"

#include "ostrevo/base/slots.h"
#include "ostrevo/pipeline/frame_image_format.h"
#include "ostrevo/pipeline/frame_validity.h"
#include "ostrevo/pipeline/jpeg_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kCellWidth = 320;
constexpr int kCellHeight = 240;

// The frame as an image the right way up; it shares nothing with the frame.
QImage UprightImage(const FrameBuffer& frame)
{
    const BitmapInfoHeader& h = frame.header();
    // This image borrows the frame's pixels without copying; the vertical flip below makes the
    // copy that is returned.
    const QImage stored(frame.pixels.data(), h.biWidth, h.biHeight, frame.stride(), FrameImageFormat(h.biBitCount));
    return stored.mirrored(false, true);
}

// A frame only measured has no pixels: its camera's JPEG, decoded at the size it takes
// in a cell (the reader lets the library decode at a smaller scale where it can).
QImage CameraPicture(const FrameBuffer& frame)
{
    const std::vector<uint8_t>& jpeg = *frame.cameraJpeg;
    // No copy is made either, so the frame must stay alive until read() returns; the caller's
    // shared pointer sees to that.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()), static_cast<qsizetype>(jpeg.size()));
    QBuffer device(&bytes);
    QImageReader reader(&device, "jpeg");
    const QSize size(frame.header().biWidth, frame.header().biHeight);
    // Must be set before read(). A 1920 x 1080 picture is decoded at 320 x 180.
    reader.setScaledSize(size.scaled(kCellWidth, kCellHeight, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

std::optional<FrameBuffer> ComposeSlotGrid(const CameraViews& views)
{
    // Shared pointers keep these frames alive while they are drawn, even if a view moves on to a
    // newer one.
    std::vector<std::shared_ptr<const FrameBuffer>> pictures;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const CameraView::Snapshot snapshot = views[slot].TakeSnapshot();
        if (snapshot.active && snapshot.image
            && (IsCompleteFrame(*snapshot.image) || snapshot.image->IsMeasuredOnly()))
            pictures.push_back(snapshot.image);
    }
    if (pictures.empty())
        return std::nullopt;
    // One picture fills a single 320 x 240 cell. Three give two columns and (3 + 2 - 1) / 2 = 2
    // rows, so 640 x 480 with the last cell left black.
    const int columns = pictures.size() == 1 ? 1 : 2;
    const int rows = static_cast<int>((pictures.size() + columns - 1) / columns);
    QImage grid(columns * kCellWidth, rows * kCellHeight, QImage::Format_BGR888);
    grid.fill(Qt::black);
    {
        // The inner block ends the painter before the grid's rows are read below.
        QPainter painter(&grid);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const QImage picture = pictures[i]->IsMeasuredOnly() ? CameraPicture(*pictures[i])
                                                                 : UprightImage(*pictures[i]);
            // Centres the picture in its cell: the third one (i = 2), sized 1920 x 1080, becomes
            // 320 x 180 at x = 0, y = 240 + 30. A JPEG that failed to decode is a null image,
            // which draws nothing.
            const QSize fitted = picture.size().scaled(kCellWidth, kCellHeight, Qt::KeepAspectRatio);
            const int x = static_cast<int>(i % columns) * kCellWidth + (kCellWidth - fitted.width()) / 2;
            const int y = static_cast<int>(i / columns) * kCellHeight + (kCellHeight - fitted.height()) / 2;
            painter.drawImage(QRect(QPoint(x, y), fitted), picture);
        }
    }
    // Frames are stored bottom row first.
    FrameBuffer frame = FrameBuffer::Create(grid.width(), grid.height(), 24);
    // Rows are copied one by one because the image and the frame may pad them differently; in a
    // grid 480 high, row 0 goes to row 479.
    const size_t rowBytes = static_cast<size_t>(grid.width()) * 3;
    for (int y = 0; y < grid.height(); ++y)
        std::memcpy(frame.pixels.data() + static_cast<size_t>(grid.height() - 1 - y) * frame.stride(),
                    grid.constScanLine(y), rowBytes);
    return frame;
}

SlotGridPublisher::SlotGridPublisher(const CameraViews& views) : views_(views)
{
    // Started in the constructor's body, when all members the thread uses are already built.
    thread_ = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (!stopping_) {
            if (picture_.Watched()) {
                if (const std::optional<FrameBuffer> grid = ComposeSlotGrid(views_)) {
                    if (std::optional<std::vector<uint8_t>> jpeg = EncodeFrameJpeg(*grid, kQuality))
                        picture_.Publish(std::move(*jpeg));
                }
            }
            // Advancing a fixed schedule, rather than sleeping 200 ms after each pass, keeps
            // encoding time from slowing the rate; after a late pass the next starts at once.
            next += kPeriod;
            std::this_thread::sleep_until(next);
        }
    });
}

SlotGridPublisher::~SlotGridPublisher()
{
    // The flag must be set before join, or the loop would not end. The thread sees it after its
    // current pass and sleep.
    stopping_ = true;
    thread_.join();
}
