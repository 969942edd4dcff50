#pragma once
// The on-screen view of one camera slot: paints the slot's latest image stretched over
// the whole widget, aspect ratio not kept, with a two-pixel red frame on every cell
// where motion was found, or dark grey while the slot is inactive or has no image yet.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CameraView& view_;
};
