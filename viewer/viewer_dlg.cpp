#include "viewer/viewer_dlg.h"

#include "common/archive_layout.h"
#include "common/lock_wait.h"
#include "common/registry_store.h"
#include "common/size_text.h"
#include "common/user_messages.h"
#include "viewer/about_dialog.h"
#include "viewer/camera_archives.h"
#include "viewer/dialog_units.h"
#include "viewer/file_facts.h"
#include "viewer/format_text.h"
#include "viewer/jpeg_reader.h"
#include "viewer/viewer_icon.h"
#include "viewer/viewer_inputs.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimerEvent>

#include <algorithm>

namespace {

const char* const kPlayText = "&Play";
constexpr int kShutdownPeriodMs = 100;
constexpr int kMaxFittedWidth = 1024;

void ShowWarning(UserMessages& messages, const char* text, const char* caption)
{
    messages.Show(text, caption, MessageIcon::Warning);
}

void ShowNoCameraSelected(UserMessages& messages)
{
    ShowWarning(messages, "Select a Camera and Click \"Go\"", "No Archive Loaded");
}

} // namespace

CViewerDlg::CViewerDlg(CRegistryStore& store, UserMessages& messages, QWidget* parent, ArchiveNameReader readNames)
    : QDialog(parent), store_(store), messages_(messages)
{
    setWindowTitle(QStringLiteral("Ostrevo Archive Viewer"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ViewerIcon());
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPointSize(8);
    setFont(font);
    CreateControls();

    // The About entry, in the window's context menu where the system menu cannot take it.
    auto about = std::make_unique<QAction>(QStringLiteral("&About Viewer..."), this);
    connect(about.get(), &QAction::triggered, this, &CViewerDlg::ShowAboutBox);
    addAction(about.release()); // owned by the window as its child
    setContextMenuPolicy(Qt::ActionsContextMenu);

    frameDelay_.setText(QString::fromStdString(FrameDelayText(frameDelayMs_)));
    FillCameraList();
    loader_ = std::make_unique<LoaderThread>(static_cast<LoaderWindow&>(*this), std::move(readNames));
}

CViewerDlg::~CViewerDlg()
{
    if (closingWaiter_.joinable())
        closingWaiter_.join();
    loader_.reset();
}

void CViewerDlg::CreateControls()
{
    const DialogUnits units(font());
    setFixedSize(units.Size(283, 199));

    PlaceControl(picture_, IDC_PICTURE, 7, 7, 215, 149);
    PlaceControl(play_, IDC_PLAY, 228, 126, 47, 14);
    play_.setText(kPlayText);
    PlaceControl(trackbar_, IDC_POSITION, 7, 159, 269, 12);
    PlaceControl(direction_, IDC_DIRECTION, 228, 141, 47, 14);
    direction_.setText(QStringLiteral("&Forward"));
    PlaceControl(frameDelay_, IDC_FRAME_DELAY, 229, 109, 44, 14);
    PlaceControl(frameDelayLabel_, IDC_FRAME_DELAY_LABEL, 230, 98, 44, 8);
    frameDelayLabel_.setText(QStringLiteral("Frame Delay:"));
    PlaceControl(imageStatus_, IDC_IMAGE_STATUS, 7, 172, 269, 10);
    imageStatus_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PlaceControl(viewCameraLabel_, IDC_VIEW_CAMERA_LABEL, 229, 9, 45, 8);
    viewCameraLabel_.setText(QStringLiteral("View Camera:"));
    PlaceControl(go_, IDC_GO, 228, 36, 47, 14);
    go_.setText(QStringLiteral("&Go"));
    PlaceControl(loaderStatus_, IDC_LOADER_STATUS, 7, 183, 269, 10);
    loaderStatus_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(camera_, IDC_CAMERA, 228, 21, 48, 14); // the drop-down's closed height
    camera_.setEditable(true);
    camera_.setInsertPolicy(QComboBox::NoInsert);
    PlaceControl(stepper_, IDC_STEPPER, 236, 75, 30, 13);
    PlaceControl(stepperLabel_, IDC_STEPPER_LABEL, 228, 64, 48, 8);
    stepperLabel_.setText(QStringLiteral("Frame Stepper"));

    // Enter and Escape neither close the window nor press a button.
    for (QPushButton* button : {&play_, &direction_, &go_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(&go_, &QPushButton::clicked, this, &CViewerDlg::Go);
    connect(&play_, &QPushButton::clicked, this, &CViewerDlg::PlayOrStop);
    connect(&direction_, &QPushButton::clicked, this, &CViewerDlg::ToggleDirection);
    connect(&trackbar_, &CPositionTrackbar::CaptureReleased, this, &CViewerDlg::TrackbarReleased);
    connect(&stepper_, &CFrameStepper::DeltaPos, this, &CViewerDlg::FrameStep);
}

void CViewerDlg::PlaceControl(QWidget& control, int id, int x, int y, int width, int height)
{
    control.setObjectName(QString::number(id));
    control.setGeometry(DialogUnits(font()).Rect(x, y, width, height));
}

QWidget* CViewerDlg::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CViewerDlg::FillCameraList()
{
    camera_.clear();
    camera_.clearEditText();
    for (const std::string& name : CamerasWithArchives(store_))
        camera_.addItem(QString::fromStdString(name));
    if (camera_.count() > 0)
        camera_.setCurrentIndex(0);
}

void CViewerDlg::Go()
{
    const QString text = camera_.currentText();
    if (text.size() < 2)
        return; // counted in characters, not in the bytes of their encoding
    const CameraChoice choice = ParseCameraText(text.toStdString());
    if (choice.kind == CameraChoice::Kind::TooShort)
        return;
    if (choice.kind == CameraChoice::Kind::Invalid) {
        ShowWarning(messages_, "View Camera Number Must between 1A and 99H", "Invalid Value");
        return;
    }
    {
        auto lock = LockWithWait(selectionMutex_);
        cameraNumber_ = choice.cameraNumber;
        slotLetter_ = choice.slotLetter;
    }
    const std::optional<std::string> path = ReadArchivePath(store_, choice.cameraNumber, choice.slotLetter);
    if (!path) {
        ShowWarning(messages_, "No Archive Found for Selected Camera", "Archive Does Not Exist");
        return;
    }
    {
        auto lock = LockWithWait(selectionMutex_);
        archiveFolder_ = WithoutTrailingSeparators(*path);
    }
    loader_->PostScan();
}

void CViewerDlg::PlayOrStop()
{
    if (cameraNumber_ == 0) {
        ShowNoCameraSelected(messages_);
        return;
    }
    if (play_.text() != QLatin1String(kPlayText)) {
        StopPlayback();
        return;
    }
    play_.setText(QStringLiteral("&Stop"));
    frameDelay_.setEnabled(false);
    frameDelayMs_ = FrameDelayMs(frameDelay_.text().toStdString());
    frameDelay_.setText(QString::fromStdString(FrameDelayText(frameDelayMs_)));
    // A delay of 0 or less plays at the timer's fastest.
    playbackTimerId_ = startTimer(std::max(frameDelayMs_, 0), Qt::PreciseTimer);
}

void CViewerDlg::StopPlayback()
{
    if (playbackTimerId_ != 0)
        killTimer(playbackTimerId_);
    playbackTimerId_ = 0;
    play_.setText(kPlayText);
    frameDelay_.setEnabled(true);
}

void CViewerDlg::ToggleDirection()
{
    forward_ = !forward_;
    direction_.setText(forward_ ? QStringLiteral("&Forward") : QStringLiteral("&Reverse"));
}

void CViewerDlg::FrameStep(int delta)
{
    if (cameraNumber_ == 0) {
        ShowNoCameraSelected(messages_);
        return;
    }
    const int count = archiveList_.Count();
    position_ += delta;
    if (position_ >= count || position_ <= 0)
        position_ = delta < 0 ? 0 : count - 1;
    ShowCurrentImage();
}

void CViewerDlg::TrackbarReleased()
{
    position_ = trackbar_.value();
    ShowCurrentImage();
}

void CViewerDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == shutdownTimerId_) {
        StopPlayback();
        killTimer(shutdownTimerId_);
        shutdownTimerId_ = 0;
        done(QDialog::Rejected);
        return;
    }
    if (event->timerId() != playbackTimerId_) {
        QDialog::timerEvent(event);
        return;
    }
    const int count = archiveList_.Count();
    position_ += forward_ ? 1 : -1;
    if (position_ >= count || position_ <= 0) {
        StopPlayback();
        position_ = forward_ ? count - 1 : 0;
    }
    ShowCurrentImage();
}

void CViewerDlg::ShowNoImage()
{
    picture_.SetImageSize(320, 240);
    picture_.SetImage(nullptr, 1, true);
}

void CViewerDlg::ShowCurrentImage()
{
    const ArchiveList::Pick pick = archiveList_.At(position_);
    position_ = pick.position;
    int cameraNumber = 0;
    char slotLetter = ' ';
    std::string folder;
    {
        auto lock = LockWithWait(selectionMutex_);
        cameraNumber = cameraNumber_;
        slotLetter = slotLetter_;
        folder = archiveFolder_;
    }
    if (pick.count == 0) {
        ShowNoImage();
        trackbar_.setValue(0);
        imageStatus_.setText(QString::fromStdString(FormatText(" No Images In Camera Archive %d%c", cameraNumber, slotLetter)));
        Q_EMIT CurrentImageShown(position_);
        return;
    }

    const std::string path = ArchiveEntryPath(folder, pick.name);
    const FileFacts facts = ReadFileFacts(path);
    imageStatus_.setText(QString::fromStdString(FormatText(" Image: %d, On Camera: %d%c, Size: %s, %s", position_ + 1,
                                                           cameraNumber, slotLetter,
                                                           FormatSizeText(facts.sizeBytes).c_str(),
                                                           facts.timeText.c_str())));
    trackbar_.setRange(0, pick.count - 1);
    trackbar_.setValue(position_);

    DecodedImage image = LoadJpegFile(path, PixelLayout::PaddedBgr);
    if (image.status == JpegLoadStatus::OutOfMemory)
        messages_.Show("JpegFile :\nOut of memory", windowTitle().toStdString(), MessageIcon::Error);
    if (image.width == 0 && image.height == 0) {
        ShowNoImage();
    } else {
        picture_.SetImageSize(image.width, image.height);
        FitLayoutToImage(image.width, image.height);
        picture_.SetImage(std::move(image.pixels), std::max<int64_t>(image.sizeBytes, 1), true);
    }
    Q_EMIT CurrentImageShown(position_);
}

void CViewerDlg::FitLayoutToImage(int imageWidth, int imageHeight)
{
    int w = imageWidth + 2;
    int h = imageHeight + 2;
    if (w < 1 || w > kMaxFittedWidth) {
        w = 322;
        h = 242;
    }
    const QRect picture = picture_.geometry();
    const int dx = w - picture.width();
    const int dy = h - picture.height();
    picture_.setGeometry(picture.left(), picture.top(), w, h);
    for (int id : {IDC_PLAY, IDC_GO, IDC_DIRECTION, IDC_VIEW_CAMERA_LABEL, IDC_FRAME_DELAY_LABEL, IDC_STEPPER_LABEL,
                   IDC_STEPPER, IDC_CAMERA, IDC_FRAME_DELAY}) {
        QWidget* control = Control(id);
        control->move(control->x() + dx, control->y());
    }
    for (int id : {IDC_POSITION, IDC_IMAGE_STATUS, IDC_LOADER_STATUS}) {
        QWidget* control = Control(id);
        control->setGeometry(control->x(), control->y() + dy, control->width() + dx, control->height());
    }
    setFixedSize(width() + dx, height() + dy);
}

void CViewerDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CViewerDlg::reject()
{
    StartShutdown();
}

// The loader ends after its current entry; a waiter gives it up to five seconds, then
// the shutdown timer ends the window, so the window never waits without a limit. Those
// five seconds are all the loader gets: destroying it afterwards does not wait again.
void CViewerDlg::StartShutdown()
{
    if (closing_)
        return;
    closing_ = true;
    loader_->PostQuit();
    closingWaiter_ = std::jthread([this] {
        loader_->WaitAfterQuit();
        QMetaObject::invokeMethod(
            this, [this] { shutdownTimerId_ = startTimer(kShutdownPeriodMs); }, Qt::QueuedConnection);
    });
}

void CViewerDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}

ScanRequest CViewerDlg::CurrentScanRequest()
{
    auto lock = LockWithWait(selectionMutex_);
    return {archiveFolder_, cameraNumber_, slotLetter_};
}

void CViewerDlg::SetLoaderStatus(const std::string& text)
{
    auto lock = LockWithWait(loaderStatusMutex_);
    if (!lock.owns_lock())
        return;
    loaderStatusText_ = text;
    if (loaderStatusQueued_)
        return;
    loaderStatusQueued_ = true;
    QMetaObject::invokeMethod(this, &CViewerDlg::ApplyLoaderStatus, Qt::QueuedConnection);
}

void CViewerDlg::ApplyLoaderStatus()
{
    std::string text;
    {
        auto lock = LockWithWait(loaderStatusMutex_);
        if (!lock.owns_lock())
            return;
        text = loaderStatusText_;
        loaderStatusQueued_ = false;
    }
    loaderStatus_.setText(QString::fromStdString(text));
}

void CViewerDlg::ShowListedImage(int listedCount)
{
    QMetaObject::invokeMethod(
        this,
        [this, listedCount] {
            // Clamp as it would have been clamped when the loader saw listedCount names,
            // so the first image found is the oldest whatever the list holds by now.
            if (position_ >= listedCount)
                position_ = listedCount - 1;
            else if (position_ < 0)
                position_ = 0;
            ShowCurrentImage();
        },
        Qt::QueuedConnection);
}

void CViewerDlg::ListingCompleted(int count)
{
    QMetaObject::invokeMethod(
        this,
        [this, count] {
            trackbar_.setRange(0, count - 1);
            trackbar_.setValue(0);
            Q_EMIT ListingDone(count);
        },
        Qt::QueuedConnection);
}
