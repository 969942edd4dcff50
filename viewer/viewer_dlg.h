#pragma once
// The viewer's window: the person picks a camera (1A … 99H), presses Go, and plays its
// archive forwards or backwards at a frame delay, drags the position trackbar or steps
// image by image. The window holds the controls, their geometry and texts, and presents
// the player (PlayerModel), which holds the state, the loader and the timers. Window
// thread only.

#include "viewer/frame_stepper.h"
#include "viewer/picture_box.h"
#include "viewer/player_model.h"
#include "viewer/player_view.h"
#include "viewer/position_trackbar.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    IDC_FIRST_TIME = 1030,
    IDC_LAST_TIME = 1031,
    IDC_GO_TO_TIME_LABEL = 1032,
    IDC_GO_TO_TIME = 1033,
    IDC_SHOW_TIME = 1034,
    IDC_PREVIOUS_MOTION = 1035,
    IDC_NEXT_MOTION = 1036,
    IDC_EXPORT = 1037,
};

class CViewerDlg : public QDialog, private PlayerView {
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
    void TrackbarReleased();
    // Shows the image nearest to the time in the go-to field (Ctrl+G).
    void GoToTime();
    // Opens Export Clip for the archive shown (Ctrl+E).
    void OpenExport();
    void PreviousMotion();
    void NextMotion();
    // Lists the cameras that have archives in the camera box and selects the first.
    void FillCameraList();
    // Sizes the picture to the image (plus a one-pixel border; 322 × 242 when wider than
    // 1022) and moves the other controls and the window's size along.
    void FitLayoutToImage(int imageWidth, int imageHeight);
    // The Close command: starts the player's shutdown instead of closing at once; the
    // window ends once the loader has (or after five seconds).
    void reject() override;

    QWidget* Control(int id) const;
    CPictureBox& Picture() { return picture_; }
    PlayerModel& Player() { return player_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void PlaceControl(QWidget& control, int id, int x, int y, int width, int height);
    void ShowAboutBox();
    void CreateFindingControls();
    void AddShortcut(const QKeySequence& keys, void (CViewerDlg::*command)());

    // PlayerView.
    void ShowNoImage() override;
    void ShowImage(DecodedImage image) override;
    void SetImageStatus(const std::string& text) override;
    void SetLoaderStatus(const std::string& text) override;
    void SetTrackbarRange(int last) override;
    void SetTrackbarPosition(int position) override;
    void ShowPlaying(bool playing) override;
    void ShowFrameDelay(const std::string& text) override;
    void ShowDirection(bool forward) override;
    void ShowTimeRange(const std::string& firstText, const std::string& lastText) override;
    void ShowMotionMarks(const std::vector<MotionMark>& marks) override;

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
    QLabel firstTime_{this};
    QLabel lastTime_{this};
    QLabel goToTimeLabel_{this};
    QDateTimeEdit goToTime_{this};
    QPushButton showTime_{this};
    QPushButton previousMotion_{this};
    QPushButton nextMotion_{this};
    QPushButton export_{this};

    // Declared last: the player and its loader present through the controls above and
    // are ended first.
    PlayerModel player_;
};
