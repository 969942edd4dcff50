#pragma once
// The viewer's window: the person picks a camera (1A … 99H), presses Go, and plays its
// archive forwards or backwards at a frame delay, drags the position trackbar or steps
// image by image. The camera's folder comes from the station's settings store; the
// loader thread lists it; one image is shown at a time with a status line about it.
//
// Everything here runs on the window thread. The loader reaches the window only through
// the LoaderWindow calls, which hand their work on to this thread as queued calls; the
// selection it reads and the ArchiveList it fills are behind their own locks. It makes
// them through a link that the window's LoaderThread revokes when the window goes; the
// queued calls still pending then go with the window's QObject.

#include "viewer/archive_list.h"
#include "viewer/frame_stepper.h"
#include "viewer/load_thread.h"
#include "viewer/picture_box.h"
#include "viewer/position_trackbar.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CRegistryStore;
class UserMessages;

// Control ids, also the controls' object names.
enum ViewerControl : int {
    IDC_PICTURE = 1000,
    IDC_POSITION = 1001,
    IDC_PLAY = 1003,
    IDC_IMAGE_STATUS = 1004,
    IDC_LOADER_STATUS = 1005,
    IDC_DIRECTION = 1009,
    IDC_FRAME_DELAY = 1016,
    IDC_GO = 1018,
    IDC_CAMERA = 1019,
    IDC_VIEW_CAMERA_LABEL = 1020,
    IDC_FRAME_DELAY_LABEL = 1021,
    IDC_STEPPER = 1023,
    IDC_STEPPER_LABEL = 1024,
};

class CViewerDlg : public QDialog, private LoaderWindow {
    Q_OBJECT
public:
    // The store and the messages must outlive the window. The loader reads the archive's
    // names with readNames.
    CViewerDlg(CRegistryStore& store, UserMessages& messages, QWidget* parent = nullptr,
               ArchiveNameReader readNames = ReadArchiveNames);
    ~CViewerDlg() override;

    // Commands, as the controls give them.
    void Go();
    void PlayOrStop();
    void ToggleDirection();
    void FrameStep(int delta);
    void TrackbarReleased();
    // Lists the cameras that have archives in the camera box and selects the first.
    void FillCameraList();
    // Shows the image at the current position with its status line (or the empty-archive
    // text) and sets the trackbar to it.
    void ShowCurrentImage();
    // Sizes the picture to the image (plus a one-pixel border; 322 × 242 when wider than
    // 1022) and moves the other controls and the window's size along.
    void FitLayoutToImage(int imageWidth, int imageHeight);
    // The Close command: starts the shutdown instead of closing at once; the window ends
    // once the loader has (or after five seconds).
    void reject() override;

    QWidget* Control(int id) const;
    CPictureBox& Picture() { return picture_; }
    int Position() const { return position_; }
    int FrameDelay() const { return frameDelayMs_; }
    bool IsPlaying() const { return playbackTimerId_ != 0; }
    const ArchiveList& Archive() const { return archiveList_; }

Q_SIGNALS:
    // After every ShowCurrentImage, with the position shown (−1 for an empty archive).
    void CurrentImageShown(int position);
    // After the loader has completed a listing.
    void ListingDone(int count);

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void PlaceControl(QWidget& control, int id, int x, int y, int width, int height);
    void StopPlayback();
    void StartShutdown();
    void ShowNoImage();
    void ShowAboutBox();

    // LoaderWindow, called on the loader's thread.
    ScanRequest CurrentScanRequest() override;
    ArchiveList& List() override { return archiveList_; }
    void SetLoaderStatus(const std::string& text) override;
    void ShowListedImage(int listedCount) override;
    void ListingCompleted(int count) override;
    void ApplyLoaderStatus();

    CRegistryStore& store_;
    UserMessages& messages_;

    // Controls, in creation (tab) order.
    CPictureBox picture_{this};
    QPushButton play_{this};
    CPositionTrackbar trackbar_{this};
    QPushButton direction_{this};
    QLineEdit frameDelay_{this};
    QLabel frameDelayLabel_{this};
    QLabel imageStatus_{this};
    QLabel viewCameraLabel_{this};
    QPushButton go_{this};
    QLabel loaderStatus_{this};
    QComboBox camera_{this};
    CFrameStepper stepper_{this};
    QLabel stepperLabel_{this};

    int frameDelayMs_ = 100;
    int position_ = 0;
    bool forward_ = true;
    int playbackTimerId_ = 0;
    int shutdownTimerId_ = 0;
    bool closing_ = false;

    // The selection: written by Go on this thread, read by the loader.
    mutable std::timed_mutex selectionMutex_;
    int cameraNumber_ = 0;
    char slotLetter_ = ' ';
    std::string archiveFolder_;

    ArchiveList archiveList_;

    // The loader's latest status text; one queued call at a time carries the newest.
    std::timed_mutex loaderStatusMutex_;
    std::string loaderStatusText_;
    bool loaderStatusQueued_ = false;

    // Declared last: the loader and the closing waiter use everything above and are
    // ended first.
    std::unique_ptr<LoaderThread> loader_;
    std::jthread closingWaiter_;
};
