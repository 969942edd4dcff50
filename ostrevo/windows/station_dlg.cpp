#include "ostrevo/windows/station_dlg.h"

#include "ostrevo/shell/autostart_entry.h"
#include "ostrevo/windows/about_box.h"
#include "ostrevo/windows/alarms_dlg.h"
#include "ostrevo/windows/disk_space_dlg.h"
#include "ostrevo/windows/fitting_label.h"
#include "ostrevo/windows/manual_key.h"
#include "ostrevo/windows/message_boxes.h"
#include "ostrevo/windows/meter_bar.h"
#include "ostrevo/windows/meter_target.h"
#include "ostrevo/windows/picture_box_ex.h"
#include "ostrevo/windows/remote_view_dlg.h"
#include "ostrevo/windows/widget_target.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int32_t kMotionMeterMax = 128;
constexpr int kMaxFrameWidth = 1024;
constexpr QSize kFallbackFrame{322, 242};
constexpr int kTextHeight = 16;
constexpr QPoint kDeviceWindowOffset{25, 25};
constexpr int kHoldTries = 3;
constexpr qint64 kHoldBurstMs = 1000;

// Where one slot's five controls stand: the picture, and below it at the picture's x
// the frame-rate text, motion meter, forecast text and archive meter, each kTextHeight
// high and textWidth wide.
struct SlotPlace {
    QRect picture;
    int textWidth = 0;
    std::array<int, 4> textY{};
};

struct LayoutPlan {
    int slotsShown = 0;
    std::array<SlotPlace, kSlotCount> places{};
    QSize window;
};

// The panes in rows under each other; ys gives the picture y of each row and the
// texts' y relative to it.
LayoutPlan GridPlan(int slotsShown, const std::vector<int>& columnX, const std::vector<int>& rowY, QSize picture,
                    const std::array<int, 4>& textOffsets, QSize window)
{
    LayoutPlan plan;
    plan.slotsShown = slotsShown;
    plan.window = window;
    const int columns = static_cast<int>(columnX.size());
    for (int s = 0; s < slotsShown; ++s) {
        SlotPlace& place = plan.places[s];
        const int x = columnX[s % columns];
        const int y = rowY[s / columns];
        place.picture = QRect(QPoint(x, y), picture);
        place.textWidth = picture.width();
        for (size_t t = 0; t < textOffsets.size(); ++t)
            place.textY[t] = y + textOffsets[t];
    }
    return plan;
}

LayoutPlan PlanFor(int layoutCode, QSize frame, bool slotARotatedQuarter)
{
    switch (layoutCode) {
    case 1: {
        if (slotARotatedQuarter)
            frame.transpose();
        const int h = frame.height();
        LayoutPlan plan = GridPlan(1, {10}, {10}, frame, {h + 3, h + 22, h + 41, h + 60},
                                   QSize(frame.width() + 26, h + 146));
        return plan;
    }
    case 2:
    case 3:
    case 4:
        return GridPlan(4, {5, 332}, {10, 335}, QSize(322, 242), {245, 264, 283, 302}, QSize(665, 710));
    case 6:
        return GridPlan(6, {5, 332, 659}, {10, 335}, QSize(322, 242), {245, 264, 283, 302}, QSize(992, 710));
    default:
        return GridPlan(8, {11, 242, 473, 704}, {11, 271}, QSize(228, 185), {187, 205, 223, 241},
                        QSize(948, 592));
    }
}

// The maximise box steps through the layouts instead of maximising; a code chosen
// otherwise (2, 3, 5, 7) stays.
int NextLayoutCode(int layoutCode)
{
    switch (layoutCode) {
    case 1: return 4;
    case 4: return 6;
    case 6: return 8;
    case 8: return 1;
    default: return layoutCode;
    }
}

} // namespace

struct CStationDlg::SlotControls {
    SlotControls(const CameraView& view, QWidget& parent)
        : picture(view, &parent), frameRate(&parent), motion(&parent), forecast(&parent), archive(&parent)
    {
        frameRate.setAlignment(Qt::AlignCenter);
        frameRate.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        forecast.setAlignment(Qt::AlignCenter);
        motion.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        motion.SetRange(0, kMotionMeterMax);
        archive.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

    std::array<QWidget*, 5> All() { return {&picture, &frameRate, &motion, &forecast, &archive}; }

    CPictureBoxEx picture;
    FittingLabel frameRate;
    CMeterBar motion;
    FittingLabel forecast;
    CMeterBar archive;
};

CStationDlg::CStationDlg(Station& station, WidgetStationDisplay& display, StationWindowHooks hooks)
    : station_(station), display_(display), hooks_(std::move(hooks))
{
    setWindowTitle(QString::fromStdString(station_.WindowTitle()));
    setCentralWidget(&client_);
    for (int s = 0; s < kSlotCount; ++s) {
        slots_[s] = std::make_unique<SlotControls>(station_.Views()[s], client_);
        SlotControls& slot = *slots_[s];
        slot.picture.installEventFilter(this);
        // Not on the screen until shown: a pane the layouts never show decodes nothing.
        display.SetPaneArea(s, PictureArea{});
        controls_[kPicture + s] = &slot.picture;
        controls_[ControlId::kFrameRateText + s] = &slot.frameRate;
        controls_[ControlId::kMotionMeter + s] = &slot.motion;
        controls_[ControlId::kForecastText + s] = &slot.forecast;
        controls_[ControlId::kArchiveMeter + s] = &slot.archive;
    }
    BuildMenu();
    RegisterTargets(display);
    // Made before the station starts: a stored device that ran is started again into
    // its preview, and its lists are filled then.
    deviceWindow_ = std::make_unique<CModelessDlg>(station_, display, hooks_.openManual);
    // Queued: the window system reports a size in several steps, and only the last counts.
    holdSize_.setSingleShot(true);
    holdSize_.setInterval(0);
    connect(&holdSize_, &QTimer::timeout, this, &CStationDlg::HoldLayoutSize);
    ApplyStationLayout(0, 0, 0);
}

CStationDlg::~CStationDlg() = default;

void CStationDlg::RegisterTargets(WidgetStationDisplay& display)
{
    for (int s = 0; s < kSlotCount; ++s) {
        SlotControls& slot = *slots_[s];
        const auto add = [&](std::unique_ptr<DisplayTarget> target) -> DisplayTarget& {
            targets_.push_back(std::move(target));
            return *targets_.back();
        };
        display.RegisterView(s, add(std::make_unique<WidgetTarget>(slot.picture)));
        display.RegisterControl(ControlId::kFrameRateText + s, add(std::make_unique<WidgetTarget>(slot.frameRate)));
        display.RegisterControl(ControlId::kForecastText + s, add(std::make_unique<WidgetTarget>(slot.forecast)));
        display.RegisterControl(ControlId::kMotionMeter + s, add(std::make_unique<MeterTarget>(slot.motion)));
        display.RegisterControl(ControlId::kArchiveMeter + s, add(std::make_unique<MeterTarget>(slot.archive)));
    }
    display.RegisterLayout(*this);
}

void CStationDlg::BuildMenu()
{
    QMenu& file = *menuBar()->addMenu(QStringLiteral("&File"));
    if (!hooks_.autostartEntry.empty()) {
        AddAutostartItem(file);
        file.addSeparator();
    }
    AddCommand(file, QStringLiteral("&Exit"), kExitCommand, [this] { station_.RequestExit(); });

    QMenu& device = *menuBar()->addMenu(QStringLiteral("&Device"));
    AddCommand(device, QStringLiteral("&Select Device\tF2"), kSelectDeviceCommand, [this] { SelectDevice(); });

    QMenu& options = *menuBar()->addMenu(QStringLiteral("&Options"));
    AddCommand(options, QStringLiteral("&Multiplexing"), kMultiplexingCommand, hooks_.openMultiplexer);
    AddCommand(options, QStringLiteral("&Disk Space..."), CDiskSpaceDlg::kCommand, [this] {
        MessageBoxes boxes;
        CDiskSpaceDlg(station_, boxes, *this, hooks_.openManual).Open();
    });
    AddCommand(options, QStringLiteral("&Alarms..."), CAlarmsDlg::kCommand, [this] { OpenAlarms(); });
    AddCommand(options, QStringLiteral("&Remote View..."), CRemoteViewDlg::kCommand, [this] {
        MessageBoxes boxes;
        CRemoteViewDlg(station_, boxes, *this, hooks_.openManual).Open();
    });

    QMenu& view = *menuBar()->addMenu(QStringLiteral("&View"));
    const std::array<std::pair<int, int>, 4> views{
        {{kOneCameraCommand, 1}, {kFourCamerasCommand, 4}, {kSixCamerasCommand, 6}, {kEightCamerasCommand, 8}}};
    for (const auto& [commandId, code] : views) {
        const QString text = code == 1 ? QStringLiteral("&1 Camera") : QStringLiteral("&%1 Cameras").arg(code);
        AddCommand(view, text, commandId, [this, code = code] { station_.ApplyLayout(code, 0, 0); });
    }

    QMenu& help = *menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(help, QStringLiteral("&About..."), kAboutCommand, [this] { ShowAbout(); });
    AddCommand(help, QStringLiteral("&Manual"), kManualCommand, hooks_.openManual);
}

void CStationDlg::OpenAlarms()
{
    MessageBoxes boxes;
    CAlarmsDlg(station_, boxes, *this, hooks_.openManual).Open();
}

void CStationDlg::ShowAlarms(const AlarmSnapshot& alarms)
{
    constexpr uint32_t kAlarmTextColor = 0x0000FF; // red, 0x00BBGGRR
    for (int s = 0; s < kSlotCount; ++s) {
        std::vector<ActiveAlarm> shown = alarms.station;
        shown.insert(shown.end(), alarms.slots[s].begin(), alarms.slots[s].end());
        QStringList lines;
        for (const ActiveAlarm& alarm : shown)
            lines << QString::fromStdString(alarm.text);
        CMeterBar& archive = slots_[s]->archive;
        archive.SetTextColor(shown.empty() ? CMeterBar::kDefaultColor : kAlarmTextColor);
        archive.setToolTip(lines.join(QLatin1Char('\n')));
    }
}

void CStationDlg::AddAutostartItem(QMenu& file)
{
    QAction* item = file.addAction(QStringLiteral("Start with the &desktop"));
    item->setCheckable(true);
    // The entry's state as the desktop sees it, read and never rewritten at start: an
    // entry the person edited stays as it is until the item is used.
    item->setChecked(AutostartEntry(hooks_.autostartEntry).Enabled());
    connect(item, &QAction::toggled, this, [this, item](bool on) {
        const AutostartEntry entry(hooks_.autostartEntry);
        const std::optional<std::string> problem = on ? entry.Write() : entry.Remove();
        if (!problem)
            return;
        const QSignalBlocker unchanged(item);
        item->setChecked(!on);
        if (hooks_.showProblem)
            hooks_.showProblem("The desktop's autostart entry " + entry.Path() + " could not be "
                               + (on ? "written" : "removed") + ": " + *problem);
    });
}

QAction* CStationDlg::AddCommand(QMenu& menu, const QString& text, int commandId, const std::function<void()>& action)
{
    QAction* command = menu.addAction(text);
    command->setData(commandId);
    if (action)
        connect(command, &QAction::triggered, this, [action] { action(); });
    else
        command->setEnabled(false);
    commands_[commandId] = command;
    return command;
}

void CStationDlg::Start(const std::string& commandLine)
{
    station_.Start(commandLine);
    keepHidden_ = station_.KeepHidden();
    show();
}

void CStationDlg::Restore()
{
    keepHidden_ = false;
    const std::optional<QPoint> place = isHidden() ? std::exchange(hiddenAt_, std::nullopt) : std::nullopt;
    if (place && windowHandle())
        windowHandle()->setPosition(*place);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CStationDlg::setVisible(bool visible)
{
    if (visible && keepHidden_)
        return;
    QMainWindow::setVisible(visible);
}

QWidget* CStationDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

QAction* CStationDlg::Command(int commandId) const
{
    const auto it = commands_.find(commandId);
    return it == commands_.end() ? nullptr : it->second.data();
}

CModelessDlg* CStationDlg::DeviceSetupWindow() const
{
    return deviceWindow_.get();
}

int CStationDlg::SlotARotation() const
{
    // Held only while the text is read: a worker may hold the lock while it waits for
    // this thread.
    if (const auto lock = station_.Settings().Lock())
        return std::atoi(station_.Settings().Cameras[0].Rotation.c_str());
    return 0;
}

void CStationDlg::ApplyStationLayout(int layoutCode, int width, int height)
{
    if (layoutCode != 0)
        layoutCode_ = layoutCode;
    if (width != 0 || height != 0) {
        frameWidth_ = width + 2;
        frameHeight_ = height + 2;
    }
    const int rotation = SlotARotation();
    QSize frame(frameWidth_, frameHeight_);
    if (frameWidth_ < 1 || frameWidth_ > kMaxFrameWidth)
        frame = kFallbackFrame;

    const LayoutPlan plan = PlanFor(layoutCode_, frame, rotation == 90 || rotation == 270);
    holdTries_ = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        SlotControls& slot = *slots_[s];
        const bool shown = s < plan.slotsShown;
        for (QWidget* control : slot.All())
            control->setVisible(shown);
        if (!shown)
            continue;
        const SlotPlace& place = plan.places[s];
        slot.picture.setGeometry(place.picture);
        const std::array<QWidget*, 4> texts{&slot.frameRate, &slot.motion, &slot.forecast, &slot.archive};
        for (size_t t = 0; t < texts.size(); ++t)
            texts[t]->setGeometry(place.picture.x(), place.textY[t], place.textWidth, kTextHeight);
    }
    ResizeFrame(plan.window);
    KeepOnScreen();
    update();
}

void CStationDlg::ResizeFrame(const QSize& frameSize)
{
    layoutFrameSize_ = frameSize;
    const QSize frameMargins = frameGeometry().size() - geometry().size();
    if (std::exchange(backToNormalPlace_, false) && normalPlace_)
        setGeometry(QRect(*normalPlace_, frameSize - frameMargins));
    else
        resize(frameSize - frameMargins);
}

void CStationDlg::HoldLayoutSize()
{
    if (maximiseTaken_ || isMaximized() || isFullScreen() || isMinimized())
        return;
    if (frameGeometry().size() == layoutFrameSize_)
        return;
    // A window manager that insists on its own size answers each try at once; a person
    // who gives a size by hand again does so long after the last try, and is undone again.
    if (lastHoldTry_.isValid() && lastHoldTry_.elapsed() > kHoldBurstMs)
        holdTries_ = 0;
    if (holdTries_ >= kHoldTries)
        return;
    ++holdTries_;
    lastHoldTry_.start();
    ResizeFrame(layoutFrameSize_);
}

void CStationDlg::KeepOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // The top-left corner wins where the window is larger than the screen, so the
    // caption and the menu stay reachable.
    const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
    const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void CStationDlg::StepLayout()
{
    // The station holds the code the last request set, which the display may not have
    // brought here yet.
    station_.ApplyLayout(NextLayoutCode(station_.CamView()), 0, 0);
}

void CStationDlg::SelectDevice()
{
    deviceWindow_->ShowSetup(pos() + kDeviceWindowOffset);
}

void CStationDlg::ShowAbout()
{
    CAboutBox about(hooks_.openManual, this);
    about.exec();
}

void CStationDlg::keyPressEvent(QKeyEvent* event)
{
    if (OpenManualOnF1(event, hooks_.openManual))
        return;
    switch (event->key()) {
    case Qt::Key_F2:
        SelectDevice();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void CStationDlg::closeEvent(QCloseEvent* event)
{
    // The station runs on in the tray; only Exit ends it.
    event->ignore();
    if (hooks_.trayAvailable && hooks_.trayAvailable()) {
        hiddenAt_ = geometry().topLeft();
        hide();
    }
}

void CStationDlg::changeEvent(QEvent* event)
{
    // The maximise box and a double-click on the caption reach the window as a maximised
    // state the window system reports; the window's own state changes are not the user's.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
        if (windowState() & Qt::WindowMaximized) {
            // Undone after the report is handled, once: the window system may report the
            // state again before it has seen the window restored.
            if (!maximiseTaken_) {
                maximiseTaken_ = true;
                // Asked of the window system, not of the widget: the widget stays maximised
                // until the window system reports it restored, which is the report awaited.
                QTimer::singleShot(0, this, [this] {
                    if (QWindow* handle = windowHandle())
                        handle->setWindowStates(handle->windowStates() & ~Qt::WindowMaximized);
                });
            }
        } else if (maximiseTaken_) {
            maximiseTaken_ = false;
            backToNormalPlace_ = true;
            StepLayout();
        }
    }
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        TellWhetherPicturesShow();
}

void CStationDlg::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    holdSize_.start();
    TellWhetherPicturesShow();
}

void CStationDlg::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    TellWhetherPicturesShow();
}

void CStationDlg::TellWhetherPicturesShow()
{
    // A window in the tray or minimised shows no pane: the image worker then decodes
    // a camera's pictures only as far as measuring and storing them needs.
    display_.SetPicturesShown(isVisible() && !isMinimized());
}

void CStationDlg::moveEvent(QMoveEvent* event)
{
    // A window manager that frames the window moves it into the frame.
    QMainWindow::moveEvent(event);
    if (!maximiseTaken_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        normalPlace_ = geometry().topLeft();
    holdSize_.start();
}

void CStationDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    holdSize_.start();
}

bool CStationDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
        for (int s = 0; s < kSlotCount; ++s) {
            const CPictureBoxEx& picture = slots_[s]->picture;
            // The image worker decodes a camera's picture only as large as its pane, and
            // not at all for a pane the layout hides.
            if (watched == &picture)
                display_.SetPaneArea(s, type != QEvent::Hide && picture.isVisible() ? picture.ShownArea() : PictureArea{});
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int s = 0; s < kSlotCount; ++s) {
            if (watched == &slots_[s]->picture) {
                if (hooks_.openCameraOptions)
                    hooks_.openCameraOptions(s);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
