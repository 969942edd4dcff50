/*
 * Builds a fixed-size window from dialog-unit coordinates, passes what the person does on to
 * player_, and writes what player_ reports back into the controls. Clicks, shortcuts and trackbar
 * releases go inwards as calls on the player; the Show… and Set… overrides of PlayerView carry
 * texts, ranges and pictures outwards. Each control gets its id as object name when it is placed,
 * and the layout code finds it again by that id. Closing takes two steps: reject() only asks the
 * player to shut down, and its ShutdownEnded signal then ends the dialog.
 */
#include "viewer/viewer_dlg.h"

#include "viewer/about_dialog.h"
#include "viewer/dialog_units.h"
#include "viewer/export_dialog.h"
#include "viewer/image_time.h"
#include "viewer/viewer_icon.h"
#include "viewer/viewer_inputs.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>

namespace {

// Shared by the button's creation and ShowPlaying(), which swaps it with "&Stop", so both show the
// same text.
const char* const kPlayText = "&Play";
// Compared with the picture's width including its border of one pixel on each side.
constexpr int kMaxFittedWidth = 1024;

} // namespace

// player_ receives this object as its view while the constructor is still running; the controls
// are declared before it and so already exist by then.
CViewerDlg::CViewerDlg(CRegistryStore& store, UserMessages& messages, QWidget* parent, ArchiveNameReader readNames)
    : QDialog(parent), player_(store, messages, static_cast<PlayerView&>(*this), std::move(readNames))
{
    setWindowTitle(QString::fromUtf8(kViewerTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ViewerIcon());
    // The font has to be set before CreateControls(), because dialog units are measured from
    // font(); a later change would leave the controls at the old scale.
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPointSize(8);
    setFont(font);
    CreateControls();

    // The About entry, in the window's context menu where the system menu cannot take it.
    auto about = std::make_unique<QAction>(QStringLiteral("&About Viewer..."), this);
    connect(about.get(), &QAction::triggered, this, &CViewerDlg::ShowAboutBox);
    addAction(about.release()); // owned by the window as its child
    setContextMenuPolicy(Qt::ActionsContextMenu);

    frameDelay_.setText(QString::fromStdString(FrameDelayText(player_.FrameDelay())));
    FillCameraList();
    // done() ends exec() directly. Calling reject() here would run the override below and only ask
    // for the shutdown again.
    connect(&player_, &PlayerModel::ShutdownEnded, this, [this] { done(QDialog::Rejected); });
}

CViewerDlg::~CViewerDlg() = default;

void CViewerDlg::CreateControls()
{
    const DialogUnits units(font());
    setFixedSize(units.Size(283, 224));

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
    // Go() takes the box's text, so a camera can be typed without being listed; NoInsert keeps
    // Enter from adding the typed text to the list.
    camera_.setEditable(true);
    camera_.setInsertPolicy(QComboBox::NoInsert);
    PlaceControl(stepper_, IDC_STEPPER, 236, 75, 30, 13);
    PlaceControl(stepperLabel_, IDC_STEPPER_LABEL, 228, 64, 48, 8);
    stepperLabel_.setText(QStringLiteral("Frame Stepper"));

    CreateFindingControls();

    // Enter and Escape neither close the window nor press a button.
    for (QPushButton* button : {&play_, &direction_, &go_, &showTime_, &previousMotion_, &nextMotion_, &export_}) {
        // Buttons in a QDialog start out auto-default, and such a button with the focus handles
        // Enter itself, before the window's keyPressEvent() sees it. A button added to the window
        // has to join this list.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(&go_, &QPushButton::clicked, this, &CViewerDlg::Go);
    connect(&play_, &QPushButton::clicked, this, &CViewerDlg::PlayOrStop);
    connect(&direction_, &QPushButton::clicked, &player_, &PlayerModel::ToggleDirection);
    connect(&trackbar_, &CPositionTrackbar::CaptureReleased, this, &CViewerDlg::TrackbarReleased);
    connect(&stepper_, &CFrameStepper::DeltaPos, &player_, &PlayerModel::FrameStep);
}

// Below the status lines: the times of the trackbar's ends, then going to a time, to the
// previous or next motion, and the export.
void CViewerDlg::CreateFindingControls()
{
    PlaceControl(firstTime_, IDC_FIRST_TIME, 7, 194, 130, 9);
    firstTime_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(lastTime_, IDC_LAST_TIME, 146, 194, 130, 9);
    lastTime_.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceControl(goToTimeLabel_, IDC_GO_TO_TIME_LABEL, 7, 208, 33, 8);
    goToTimeLabel_.setText(QStringLiteral("Go to &time:"));
    goToTimeLabel_.setBuddy(&goToTime_);
    PlaceControl(goToTime_, IDC_GO_TO_TIME, 41, 205, 78, 14);
    goToTime_.setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    goToTime_.setTimeSpec(Qt::LocalTime);
    goToTime_.setButtonSymbols(QAbstractSpinBox::NoButtons); // the whole time stays readable
    // A starting value only; ShowTimeRange() replaces it once there is a first time to show.
    goToTime_.setDateTime(QDateTime::currentDateTime());
    PlaceControl(showTime_, IDC_SHOW_TIME, 121, 205, 24, 14);
    showTime_.setText(QStringLiteral("Sho&w"));
    showTime_.setToolTip(QStringLiteral("Show the image nearest to this time (Ctrl+G)"));
    PlaceControl(previousMotion_, IDC_PREVIOUS_MOTION, 148, 205, 31, 14);
    previousMotion_.setText(QStringLiteral("< Motion"));
    previousMotion_.setToolTip(QStringLiteral("Previous motion (F7)"));
    PlaceControl(nextMotion_, IDC_NEXT_MOTION, 181, 205, 31, 14);
    nextMotion_.setText(QStringLiteral("Motion >"));
    nextMotion_.setToolTip(QStringLiteral("Next motion (F8)"));
    PlaceControl(export_, IDC_EXPORT, 247, 205, 29, 14);
    export_.setText(QStringLiteral("E&xport..."));
    export_.setToolTip(QStringLiteral("Export a clip as a video file (Ctrl+E)"));

    trackbar_.SetTimeText([this](int position) { return QString::fromStdString(player_.TimeTextAt(position)); });
    connect(&showTime_, &QPushButton::clicked, this, &CViewerDlg::GoToTime);
    connect(&previousMotion_, &QPushButton::clicked, this, [this] { player_.GoToMotion(-1); });
    connect(&nextMotion_, &QPushButton::clicked, this, [this] { player_.GoToMotion(1); });
    connect(&export_, &QPushButton::clicked, this, &CViewerDlg::OpenExport);
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), &CViewerDlg::GoToTime);
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), &CViewerDlg::OpenExport);
    AddShortcut(QKeySequence(Qt::Key_F7), &CViewerDlg::PreviousMotion);
    AddShortcut(QKeySequence(Qt::Key_F8), &CViewerDlg::NextMotion);
}

// The shortcut keeps QShortcut's default window context, so it isn't tied to the focus of one
// control. The command must be a member without arguments, which is why GoToMotion() is wrapped in
// PreviousMotion() and NextMotion().
void CViewerDlg::AddShortcut(const QKeySequence& keys, void (CViewerDlg::*command)())
{
    auto shortcut = std::make_unique<QShortcut>(keys, this);
    connect(shortcut.get(), &QShortcut::activated, this, command);
    shortcut.release(); // owned by the window as its child
}

void CViewerDlg::GoToTime()
{
    player_.GoToTime(WallClockToTimeValue(goToTime_.dateTime()));
}

void CViewerDlg::PreviousMotion()
{
    player_.GoToMotion(-1);
}

void CViewerDlg::NextMotion()
{
    player_.GoToMotion(1);
}

// exec() runs an event loop of its own, so the player's timers and signals can still arrive while
// the export dialog is open.
void CViewerDlg::OpenExport()
{
    ExportDialog dialog(player_, this);
    dialog.exec();
}

// Takes dialog units, not pixels, and converts them with the window's current font.
void CViewerDlg::PlaceControl(QWidget& control, int id, int x, int y, int width, int height)
{
    control.setObjectName(QString::number(id));
    control.setGeometry(DialogUnits(font()).Rect(x, y, width, height));
}

// Searches the direct children by name and gives null for an id that was never placed.
// FitLayoutToImage() uses the result unchecked, so the ids in its lists must all be placed in
// CreateControls().
QWidget* CViewerDlg::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CViewerDlg::FillCameraList()
{
    camera_.clear();
    // Typed text goes too, so the box ends up blank when no camera has archives.
    camera_.clearEditText();
    for (const std::string& name : player_.CamerasWithArchives())
        camera_.addItem(QString::fromStdString(name));
    if (camera_.count() > 0)
        camera_.setCurrentIndex(0);
}

void CViewerDlg::Go()
{
    player_.Go(camera_.currentText());
}

void CViewerDlg::PlayOrStop()
{
    // The delay is handed over as typed on each press, and the player gets the text to interpret.
    // ShowPlaying() locks the field during playback.
    player_.PlayOrStop(frameDelay_.text().toStdString());
}

// Connected to CaptureReleased rather than to valueChanged, which the setValue() in
// SetTrackbarPosition() would also fire during playback.
void CViewerDlg::TrackbarReleased()
{
    player_.SeekTo(trackbar_.value());
}

// Leaves the layout alone: without a call to FitLayoutToImage() the window keeps the size of the
// last image.
void CViewerDlg::ShowNoImage()
{
    picture_.SetImageSize(320, 240);
    picture_.SetImage(nullptr, 1, true);
}

void CViewerDlg::ShowImage(DecodedImage image)
{
    picture_.SetImageSize(image.width, image.height);
    FitLayoutToImage(image.width, image.height);
    // The byte count passed on is at least 1: a sizeBytes of 0 becomes 1, while 5000 stays 5000.
    // The pixels are moved out, so this comes last.
    picture_.SetImage(std::move(image.pixels), std::max<int64_t>(image.sizeBytes, 1), true);
}

void CViewerDlg::SetImageStatus(const std::string& text)
{
    imageStatus_.setText(QString::fromStdString(text));
}

void CViewerDlg::SetLoaderStatus(const std::string& text)
{
    loaderStatus_.setText(QString::fromStdString(text));
}

void CViewerDlg::SetTrackbarRange(int last)
{
    trackbar_.setRange(0, last);
}

void CViewerDlg::SetTrackbarPosition(int position)
{
    trackbar_.setValue(position);
}

void CViewerDlg::ShowPlaying(bool playing)
{
    play_.setText(playing ? QStringLiteral("&Stop") : QString::fromLatin1(kPlayText));
    frameDelay_.setEnabled(!playing);
}

void CViewerDlg::ShowFrameDelay(const std::string& text)
{
    frameDelay_.setText(QString::fromStdString(text));
}

void CViewerDlg::ShowDirection(bool forward)
{
    direction_.setText(forward ? QStringLiteral("&Forward") : QStringLiteral("&Reverse"));
}

void CViewerDlg::ShowTimeRange(const std::string& firstText, const std::string& lastText)
{
    firstTime_.setText(QString::fromStdString(firstText));
    lastTime_.setText(QString::fromStdString(lastText));
    // An empty text leaves the go-to field as it is. Otherwise the text must have the field's
    // display format; any other form parses to an invalid time, which setDateTime() ignores.
    if (!firstText.empty())
        goToTime_.setDateTime(QDateTime::fromString(QString::fromStdString(firstText), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void CViewerDlg::ShowMotionMarks(const std::vector<MotionMark>& marks)
{
    trackbar_.SetMotionMarks(marks);
}

// Works with differences from the present geometry, not from the original layout, so it can run
// for every image; one of unchanged size gives dx and dy of 0. Going from a 322 × 242 picture to a
// 640 × 480 image gives 642 × 482, so dx is 320 and dy is 240.
void CViewerDlg::FitLayoutToImage(int imageWidth, int imageHeight)
{
    int w = imageWidth + 2;
    int h = imageHeight + 2;
    // Only the width decides: 1022 gives 1024 and is fitted, 1023 gives 1025 and falls back to the
    // size of a bordered 320 × 240 picture.
    if (w < 1 || w > kMaxFittedWidth) {
        w = 322;
        h = 242;
    }
    const QRect picture = picture_.geometry();
    const int dx = w - picture.width();
    const int dy = h - picture.height();
    picture_.setGeometry(picture.left(), picture.top(), w, h);
    // The column to the right of the picture moves sideways only.
    for (int id : {IDC_PLAY, IDC_GO, IDC_DIRECTION, IDC_VIEW_CAMERA_LABEL, IDC_FRAME_DELAY_LABEL, IDC_STEPPER_LABEL,
                   IDC_STEPPER, IDC_CAMERA, IDC_FRAME_DELAY}) {
        QWidget* control = Control(id);
        control->move(control->x() + dx, control->y());
    }
    // The trackbar and status lines lie under the picture, so they move down with it and take on
    // its change in width.
    for (int id : {IDC_POSITION, IDC_IMAGE_STATUS, IDC_LOADER_STATUS}) {
        QWidget* control = Control(id);
        control->setGeometry(control->x(), control->y() + dy, control->width() + dx, control->height());
    }
    // The finding rows follow the status lines, but stay below the buttons on the right
    // (which keep their height) when a small image shortens the window, and keep their
    // width when it narrows it.
    const int rowsShift = std::max(dy, direction_.geometry().bottom() + 2 - firstTime_.y());
    // For example, with dy -100, the direction button's bottom at 250 and the first row at 320,
    // the shift is max(-100, 252 - 320) = -68: the row stops at 252, one free pixel below the
    // button.
    for (int id : {IDC_FIRST_TIME, IDC_GO_TO_TIME_LABEL, IDC_GO_TO_TIME, IDC_SHOW_TIME, IDC_PREVIOUS_MOTION,
                   IDC_NEXT_MOTION, IDC_LAST_TIME, IDC_EXPORT}) {
        QWidget* control = Control(id);
        control->move(control->x(), control->y() + rowsShift);
    }
    // Needs the trackbar's new width from the loop above. With its right edge at 400, the
    // next-motion button's at 420 and an export button 60 wide, right is 482 and the export button
    // starts at 423, two free pixels after its neighbour.
    const int right = std::max(trackbar_.geometry().right(), nextMotion_.geometry().right() + 2 + export_.width());
    export_.move(right + 1 - export_.width(), export_.y());
    lastTime_.move(right + 1 - lastTime_.width(), lastTime_.y());
    // The left margin, firstTime_.x(), is repeated on the right. The height follows rowsShift
    // rather than dy because the finding rows are the lowest controls.
    setFixedSize(std::max(width() + dx, right + 1 + firstTime_.x()), height() + rowsShift);
}

void CViewerDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would turn Escape into reject(), and so into a shutdown, and Enter into a click on a
    // default button; accepting the keys here stops both.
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

// QDialog's close event calls this and ignores the close if the window is still visible
// afterwards, so the window stays up while the loader finishes.
void CViewerDlg::reject()
{
    player_.StartShutdown();
}

void CViewerDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}
