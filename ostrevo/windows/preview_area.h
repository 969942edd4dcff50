#pragma once
// The device-setup dialog's preview area (control 1000): a black, sunken rectangle over
// which the running capture graph's live picture is painted, stretched to the area as
// the video window of the device was. It is the graph's PreviewSink: pictures arrive on
// a streaming thread, only the newest is kept, and it reaches the window thread by a
// queued call that no one waits for. Pictures are wanted only while the area is on
// screen, so a hidden dialog costs the capture graph no conversion, and a camera's JPEG
// is decoded only as large as the area.

#include "ostrevo/base/shared_picture_area.h"
#include "ostrevo/capture/graph/preview_sink.h"

#include <QFrame>
#include <QImage>

#include <atomic>
#include <mutex>

class PreviewArea final : public QFrame, public PreviewSink {
    Q_OBJECT
public:
    explicit PreviewArea(QWidget* parent = nullptr);

    // PreviewSink: ShowPreview and WantsPictures on any thread, HidePreview on the
    // window thread.
    void ShowPreview(const QImage& picture) override;
    bool WantsPictures() const override { return onScreen_.load(); }
    std::optional<PictureArea> Area() const override { return area_.Load(); }
    void HidePreview() override;

    // The picture painted now, null while none (window thread).
    const QImage& Picture() const { return picture_; }
    // How many pictures the capture graph has handed over since the area was made (any
    // thread).
    int PicturesReceived() const { return picturesReceived_.load(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void TakeNewest();

    std::atomic<bool> onScreen_{false};
    SharedPictureArea area_;
    std::atomic<int> picturesReceived_{0};
    std::mutex newestMutex_;
    QImage newest_;            // under newestMutex_
    bool takePending_ = false; // under newestMutex_

    QImage picture_; // window thread only
};
