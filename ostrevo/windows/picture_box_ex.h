#pragma once
// The on-screen view of one camera slot: inside a one-pixel sunken edge, paints the
// slot's latest image stretched over the rest of the widget, aspect ratio not kept (pixel
// for pixel when the widget is the image's size plus the edge), with a two-pixel red
// frame on every cell where motion was found, or dark grey while the slot is inactive or
// has no image yet. A frame only measured shows the picture scaled for the pane that came
// with it (FrameBuffer::shown), stretched the same way.
// The image worker fills the slot's CameraView and asks for repaints through the
// station's display (InvalidateView); this widget reads only snapshots of the view, on
// the window thread.

#include "ostrevo/pipeline/camera_view.h"

#include <QWidget>

class CPictureBoxEx : public QWidget {
    Q_OBJECT
public:
    // The view outlives the widget.
    explicit CPictureBoxEx(const CameraView& view, QWidget* parent = nullptr);

    // The area the picture is stretched over, in device pixels.
    PictureArea ShownArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kEdgeWidth = 1;

    const CameraView& view_;
};
