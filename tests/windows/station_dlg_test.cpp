// The station's main window on a real station (simulated devices, a store in a temporary
// folder): the pixel geometry of each layout, the maximise box stepping through the
// layouts, the commands and keys, closing to the tray, starting hidden, and the
// workers' values reaching the registered controls.

#include "ostrevo/windows/station_dlg.h"

#include "ostrevo/settings/settings_persistence.h"
#include "ostrevo/windows/about_box.h"
#include "ostrevo/windows/meter_bar.h"
#include "support/in_process_station.h"
#include "support/recording_messages.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Holds one main window on the station and display of the base fixture. The station is made in the
// constructor, and the window later by the test, so a test can seed the store or set a rotation
// first.
class StationDlgTest : public InProcessStationTest<WidgetStationDisplay> {
protected:
    StationDlgTest() { MakeStation(); }
    // The window is closed once the workers that write to it have stopped.
    ~StationDlgTest() override
    {
        ExitStation();
        window.reset();
    }

    // The hooks record into the fixture's members instead of opening anything. A second call
    // replaces the window, and references from the first call then dangle; the new window is built
    // before the old one is destroyed.
    CStationDlg& MakeWindow(bool trayShown = false)
    {
        StationWindowHooks hooks;
        hooks.trayAvailable = [trayShown] { return trayShown; };
        hooks.openCameraOptions = [this](int slot) { optionsOpened.push_back(slot); };
        hooks.openManual = [this] { ++manualOpened; };
        window = std::make_unique<CStationDlg>(*station, display, std::move(hooks));
        return *window;
    }

    void StartWindow(const std::string& commandLine = "ostrevo")
    {
        window->Start(commandLine);
        // Loaded settings do not mean the stored layout is applied yet, so tests that depend on it
        // also wait for LayoutCode().
        ASSERT_TRUE(WaitUntil([&] { return station->SettingsLoaded(); }));
    }

    void SetSlotARotation(const std::string& rotation)
    {
        // The settings are shared with the station's workers, so the lock is held for the write.
        // Call this before applying the layout that should use the rotation.
        const auto lock = station->Settings().Lock();
        ASSERT_TRUE(lock);
        station->Settings().Cameras[0].Rotation = rotation;
    }

    // The window system maximises the window, as a window manager does for the maximise
    // box and a double-click on the caption; returns once the window has undone it and
    // asked for its next layout.
    void PressMaximiseBox()
    {
        // A widget has no window handle until its native window exists, so the test must have
        // called show() first.
        QWindow& handle = *window->windowHandle();
        handle.setWindowStates(Qt::WindowMaximized);
        EXPECT_TRUE(WaitUntil([&] { return !(handle.windowStates() & Qt::WindowMaximized); }));
        // The next layout comes through the display's queue. Once that is empty the callers may
        // read LayoutCode() directly, and an unchanged layout really means that nothing was asked
        // for.
        EXPECT_TRUE(WaitUntil([&] { return display.PendingCount() == 0; }));
    }

    int ShownPictures() const
    {
        int shown = 0;
        // isVisibleTo asks whether the picture would show if the window did, so the count is also
        // right for a window still hidden.
        for (int s = 0; s < kSlotCount; ++s)
            shown += window->Control(CStationDlg::kPicture + s)->isVisibleTo(window.get()) ? 1 : 0;
        return shown;
    }

    std::unique_ptr<CStationDlg> window;
    std::vector<int> optionsOpened;
    int manualOpened = 0;
};

// One request to ApplyStationLayout and the geometry expected for one slot. The four controls
// under the picture share its x and width and are 16 high, so their y values are enough.
struct LayoutCase {
    const char* name;
    // The code as requested. It is kept even where another layout is drawn: 2 looks like 4, and 5
    // looks like 8.
    int layoutCode;
    // A width and height of 0 mean that the request brings no video size.
    int videoWidth;
    int videoHeight;
    const char* rotation;
    int slot;             // the slot whose controls are checked
    QRect picture;        // of that slot
    std::array<int, 4> textY; // frame-rate text, motion meter, forecast text, archive meter
    int shownSlots;
    // Includes the window system's frame, so it is compared with frameGeometry() and not with
    // size().
    QSize window;         // outer frame
};

// A picture is its video plus one pixel of edge on each side: 640x480 gives 642x482, and turned by
// 90 or 270 degrees 482x642. For one camera the first text starts 3 below the picture (10 + 482 +
// 3 = 495), the next ones 19 apart, and the window is 26 wider and 146 higher than the picture.
// With several cameras the pane size is fixed, whatever the video size or rotation. Columns are
// 327 apart and rows 325 for four and six cameras, 231 and 260 for eight.
const LayoutCase kLayoutCases[] = {
    {"OneCamera640x480", 1, 640, 480, "0", 0, {10, 10, 642, 482}, {495, 514, 533, 552}, 1, {668, 628}},
    {"OneCameraRotated90", 1, 640, 480, "90", 0, {10, 10, 482, 642}, {655, 674, 693, 712}, 1, {508, 788}},
    {"OneCameraRotated270", 1, 640, 480, "270", 0, {10, 10, 482, 642}, {655, 674, 693, 712}, 1, {508, 788}},
    {"OneCameraTooWideFallsBack", 1, 1280, 720, "0", 0, {10, 10, 322, 242}, {255, 274, 293, 312}, 1, {348, 388}},
    {"OneCameraNoVideoYet", 1, 0, 0, "0", 0, {10, 10, 322, 242}, {255, 274, 293, 312}, 1, {348, 388}},
    {"FourCamerasSlotA", 4, 640, 480, "90", 0, {5, 10, 322, 242}, {255, 274, 293, 312}, 4, {665, 710}},
    {"FourCamerasSlotB", 4, 0, 0, "0", 1, {332, 10, 322, 242}, {255, 274, 293, 312}, 4, {665, 710}},
    {"FourCamerasSlotC", 4, 0, 0, "0", 2, {5, 335, 322, 242}, {580, 599, 618, 637}, 4, {665, 710}},
    {"FourCamerasSlotD", 4, 0, 0, "0", 3, {332, 335, 322, 242}, {580, 599, 618, 637}, 4, {665, 710}},
    {"TwoIsFourCameras", 2, 0, 0, "0", 3, {332, 335, 322, 242}, {580, 599, 618, 637}, 4, {665, 710}},
    {"SixCamerasSlotC", 6, 0, 0, "0", 2, {659, 10, 322, 242}, {255, 274, 293, 312}, 6, {992, 710}},
    {"SixCamerasSlotD", 6, 0, 0, "0", 3, {5, 335, 322, 242}, {580, 599, 618, 637}, 6, {992, 710}},
    {"SixCamerasSlotF", 6, 0, 0, "0", 5, {659, 335, 322, 242}, {580, 599, 618, 637}, 6, {992, 710}},
    {"EightCamerasSlotA", 8, 0, 0, "0", 0, {11, 11, 228, 185}, {198, 216, 234, 252}, 8, {948, 592}},
    {"EightCamerasSlotD", 8, 0, 0, "0", 3, {704, 11, 228, 185}, {198, 216, 234, 252}, 8, {948, 592}},
    {"EightCamerasSlotE", 8, 0, 0, "0", 4, {11, 271, 228, 185}, {458, 476, 494, 512}, 8, {948, 592}},
    {"EightCamerasSlotH", 8, 0, 0, "0", 7, {704, 271, 228, 185}, {458, 476, 494, 512}, 8, {948, 592}},
    {"FiveIsEightCameras", 5, 0, 0, "0", 6, {473, 271, 228, 185}, {458, 476, 494, 512}, 8, {948, 592}},
};

// GoogleTest finds this by the argument's type and prints the case's name in failures instead of
// the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter to the same fixture, so the layout cases run on a real station as the other
// tests do.
class StationDlgLayoutTest : public StationDlgTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(StationDlgLayoutTest, PlacesTheSlotControlsAndSizesTheWindow)
{
    const LayoutCase& c = GetParam();
    CStationDlg& dlg = MakeWindow();
    // The rotation has to be in the settings before ApplyStationLayout, which turns the one-camera
    // picture by it.
    SetSlotARotation(c.rotation);
    // Shown before the layout is applied, so that the window already has its frame when the outer
    // size is measured.
    dlg.show();
    dlg.ApplyStationLayout(c.layoutCode, c.videoWidth, c.videoHeight);

    EXPECT_EQ(dlg.LayoutCode(), c.layoutCode);
    EXPECT_EQ(dlg.frameGeometry().size(), c.window);
    EXPECT_EQ(ShownPictures(), c.shownSlots);
    EXPECT_EQ(dlg.Control(CStationDlg::kPicture + c.slot)->geometry(), c.picture);
    // Same order as textY, since the loop below uses one index for both.
    const int textIds[] = {ControlId::kFrameRateText, ControlId::kMotionMeter, ControlId::kForecastText,
                           ControlId::kArchiveMeter};
    for (int t = 0; t < 4; ++t) {
        QWidget* control = dlg.Control(textIds[t] + c.slot);
        EXPECT_EQ(control->geometry(), QRect(c.picture.x(), c.textY[t], c.picture.width(), 16)) << "control " << t;
        EXPECT_TRUE(control->isVisibleTo(&dlg)) << "control " << t;
    }
    // The slots after the last one shown must have their meters hidden too, not just their
    // pictures.
    for (int s = c.shownSlots; s < kSlotCount; ++s)
        EXPECT_FALSE(dlg.Control(ControlId::kArchiveMeter + s)->isVisibleTo(&dlg)) << "slot " << s;
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Layouts, StationDlgLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StationDlgTest, ALayoutWithoutSizeKeepsTheVideoSizeOfTheLastRequest)
{
    CStationDlg& dlg = MakeWindow();
    dlg.ApplyStationLayout(1, 640, 480);
    // Four cameras have fixed panes and do not use a video size, but the request must not wipe the
    // stored 640x480 either. The one-camera layout after it still comes out at 642x482.
    dlg.ApplyStationLayout(4, 0, 0);
    dlg.ApplyStationLayout(1, 0, 0);
    EXPECT_EQ(dlg.Control(CStationDlg::kPicture)->geometry(), QRect(10, 10, 642, 482));
    EXPECT_EQ(dlg.frameGeometry().size(), QSize(668, 628));
}

TEST_F(StationDlgTest, MaximiseBoxStepsThroughTheLayoutsWithoutMaximising)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    // The steps run 1, 4, 6, 8 and back to 1, so four presses cover the whole round.
    for (const int expected : {4, 6, 8, 1}) {
        PressMaximiseBox();
        EXPECT_TRUE(WaitUntil([&] { return dlg.LayoutCode() == expected; })) << "to " << expected;
        EXPECT_FALSE(dlg.isMaximized());
        // The station's own view code has to follow, not just the window's, or the two would
        // disagree.
        EXPECT_EQ(station->CamView(), expected);
    }
    EXPECT_EQ(ShownPictures(), 1);
}

TEST_F(StationDlgTest, StoredCamViewTwoShowsFourCamerasAndStaysTwoThroughTheMaximiseBox)
{
    // Seeded before StartWindow, because the stored view is read when the station loads its
    // settings.
    SeedStore([](StationSettings&, StationPersistentState& state) { state.CamView = 2; });
    CStationDlg& dlg = MakeWindow();
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return dlg.LayoutCode() == 2; }));
    // Counted before the window is first shown, which ShownPictures allows.
    EXPECT_EQ(ShownPictures(), 4);

    dlg.show();
    PressMaximiseBox();
    EXPECT_FALSE(dlg.isMaximized());
    // 2 is not one of the steps 1, 4, 6, 8. The maximise is still undone, but the code stays as
    // stored rather than being replaced by a neighbour.
    EXPECT_EQ(dlg.LayoutCode(), 2);
    EXPECT_EQ(station->CamView(), 2);
    EXPECT_EQ(ShownPictures(), 4);

    // A View command leaves the stored code behind; the maximise box steps again.
    dlg.Command(CStationDlg::kFourCamerasCommand)->trigger();
    // A menu command's layout arrives later through the event loop. It must be in place before the
    // next press, which steps on from 4 to 6.
    ASSERT_TRUE(WaitUntil([&] { return dlg.LayoutCode() == 4; }));
    PressMaximiseBox();
    EXPECT_EQ(dlg.LayoutCode(), 6);
    EXPECT_EQ(station->CamView(), 6);
    EXPECT_EQ(ShownPictures(), 6);
}

TEST_F(StationDlgTest, StartsHiddenWithTheOptionUntilRestored)
{
    CStationDlg& dlg = MakeWindow();
    StartWindow("ostrevo -m");
    EXPECT_TRUE(dlg.KeepHidden());
    EXPECT_FALSE(dlg.isVisible());
    // While KeepHidden() holds, even a plain show() must not bring the window up; Restore() is
    // what lifts it.
    dlg.show();
    EXPECT_FALSE(dlg.isVisible());

    dlg.Restore();
    EXPECT_FALSE(dlg.KeepHidden());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(StationDlgTest, StartsShownWithoutTheOption)
{
    CStationDlg& dlg = MakeWindow();
    StartWindow("ostrevo");
    EXPECT_FALSE(dlg.KeepHidden());
    EXPECT_TRUE(dlg.isVisible());
    // The three spaces at the end belong to the title and are compared too.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ostrevo 1   "));
}

TEST_F(StationDlgTest, EscapeDoesNothing)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    // Escape rejects an ordinary QDialog. Here it must neither hide the window nor stop the
    // station.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(station->IsStopping());
}

TEST_F(StationDlgTest, CloseBoxHidesTheWindowOnlyWhenTheTrayShowsTheStation)
{
    // Makes a fresh window for each case, since the first one ends up hidden.
    for (const bool trayShown : {true, false}) {
        CStationDlg& dlg = MakeWindow(trayShown);
        dlg.show();
        // close() returns false both times because the close is refused: with a tray icon the
        // window hides instead, without one it stays, as hiding it would leave no way back. The
        // station runs on either way.
        EXPECT_FALSE(dlg.close()) << "tray " << trayShown;
        EXPECT_EQ(dlg.isVisible(), !trayShown) << "tray " << trayShown;
        EXPECT_FALSE(station->IsStopping());
    }
}

TEST_F(StationDlgTest, TheDisplayShowsPicturesOnlyWhileTheWindowIsOnTheScreen)
{
    // While it does not, the image worker decodes camera pictures only to measure them.
    CStationDlg& dlg = MakeWindow(true);
    dlg.show();
    EXPECT_TRUE(display.ShowsPictures());
    // False does not mean that nothing happened: with the tray available the window is now hidden.
    EXPECT_FALSE(dlg.close());
    EXPECT_FALSE(display.ShowsPictures()) << "in the tray";
    dlg.show();
    EXPECT_TRUE(display.ShowsPictures());
    // A minimised window still counts as visible to Qt, so this state is checked apart from the
    // hidden one.
    dlg.showMinimized();
    EXPECT_FALSE(display.ShowsPictures()) << "minimised";
    dlg.showNormal();
    EXPECT_TRUE(display.ShowsPictures());
}

TEST_F(StationDlgTest, EachPaneTellsTheDisplayTheAreaItShowsPicturesIn)
{
    // The image worker decodes a camera's picture only as large as that area, and not at
    // all for a pane the layout or the tray hides.
    CStationDlg& dlg = MakeWindow(true);
    dlg.show();
    struct Case {
        int layoutCode;
        int videoWidth;
        int videoHeight;
        int paneWidth; // inside the pane's edge
        int paneHeight;
        int panesShown;
    };
    // The expected area is the pane without its one-pixel edge: 322x242 gives 320x240, and 228x185
    // gives 226x183. Six cameras come after eight so that slots 6 and 7 have to go back to
    // nothing, and that last layout is the one the tray checks below start from.
    const Case cases[] = {{4, 0, 0, 320, 240, 4}, {1, 640, 480, 640, 480, 1}, {8, 0, 0, 226, 183, 8},
                          {6, 0, 0, 320, 240, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layoutCode));
        dlg.ApplyStationLayout(c.layoutCode, c.videoWidth, c.videoHeight);
        for (int s = 0; s < kSlotCount; ++s) {
            const std::optional<PictureArea> area = display.PaneArea(s);
            // A hidden pane must report an area of 0 by 0. That differs from no value, which would
            // mean the pane has reported nothing.
            ASSERT_TRUE(area) << "slot " << s;
            EXPECT_EQ(area->width, s < c.panesShown ? c.paneWidth : 0) << "slot " << s;
            EXPECT_EQ(area->height, s < c.panesShown ? c.paneHeight : 0) << "slot " << s;
        }
    }
    // Hiding the window empties the areas of the panes the layout shows as well.
    EXPECT_FALSE(dlg.close());
    for (int s = 0; s < kSlotCount; ++s)
        EXPECT_TRUE(display.PaneArea(s) && display.PaneArea(s)->Empty()) << "in the tray, slot " << s;
    dlg.show();
    // No layout is applied after the window returns, so showing it must itself bring the areas
    // back: 320 wide for slot 0, still empty for slot 6, which the six-camera layout hides.
    EXPECT_EQ(display.PaneArea(0)->width, 320);
    EXPECT_TRUE(display.PaneArea(6)->Empty());
}

TEST_F(StationDlgTest, SelectDeviceShowsTheDeviceWindowBelowRightOfTheMainWindow)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    dlg.move(40, 30);
    QTest::keyClick(&dlg, Qt::Key_F2);
    QWidget* device = dlg.DeviceSetupWindow();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isVisible());
    EXPECT_EQ(device->windowTitle(), QStringLiteral("Video Device Setup"));
    // Both positions are those of the outer frames, so the offset of 25 holds whatever the frame's
    // thickness.
    EXPECT_EQ(device->pos(), dlg.pos() + QPoint(25, 25));

    device->hide();
    dlg.move(60, 50);
    // The second opening shows the same window again and places it anew from where the main window
    // is now: 60 + 25 = 85 and 50 + 25 = 75.
    dlg.Command(CStationDlg::kSelectDeviceCommand)->trigger();
    EXPECT_TRUE(device->isVisible());
    EXPECT_EQ(device->pos(), QPoint(85, 75));
}

TEST_F(StationDlgTest, OnlyALeftButtonDoubleClickOnAPictureOpensThatSlotsOptions)
{
    CStationDlg& dlg = MakeWindow();
    dlg.ApplyStationLayout(8, 0, 0);
    dlg.show();
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton})
        QTest::mouseDClick(dlg.Control(CStationDlg::kPicture + 3), button);
    // An exact comparison: a right or middle double-click that opened the options would add
    // another 3 to the list.
    EXPECT_EQ(optionsOpened, std::vector<int>{3});
}

TEST_F(StationDlgTest, ASizeGivenByHandIsUndoneAndTheControlsStay)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    dlg.ApplyStationLayout(8, 0, 0);
    ASSERT_EQ(dlg.frameGeometry().size(), QSize(948, 592));
    // One size smaller and one larger than the layout's 948x592, so both directions are undone.
    for (const QSize byHand : {QSize(700, 500), QSize(1200, 800)}) {
        dlg.resize(byHand);
        // The undo comes later from the event loop. Seeing the wrong size first proves that the
        // resize took effect; without this the wait below could pass at once.
        ASSERT_NE(dlg.frameGeometry().size(), QSize(948, 592));
        EXPECT_TRUE(WaitUntil([&] { return dlg.frameGeometry().size() == QSize(948, 592); }))
            << dlg.frameGeometry().width() << " x " << dlg.frameGeometry().height();
    }
    EXPECT_EQ(dlg.Control(CStationDlg::kPicture + 7)->geometry(), QRect(704, 271, 228, 185));
    EXPECT_EQ(dlg.LayoutCode(), 8);
}

// A window manager that puts its own size back whenever the window takes another (as a
// tiling one does): it records how often the window tried.
struct InsistingWindowManager : QObject {
    // Keeps a reference to the window, so it must not outlive it.
    InsistingWindowManager(QWidget& window, QSize size) : window(window), size(size) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Compares the size without the frame, which is what a resize event carries and resize()
        // takes.
        if (event->type() == QEvent::Resize && static_cast<QResizeEvent*>(event)->size() != size) {
            ++windowTries;
            // The answer waits for the event loop instead of resizing inside the resize event.
            // With this object as context, the timer is dropped if the filter is destroyed first.
            QTimer::singleShot(0, this, [this] { window.resize(size); });
        }
        // Never swallows the event, so the window still handles its own resize.
        return false;
    }
    QWidget& window;
    QSize size;
    int windowTries = 0;
};

TEST_F(StationDlgTest, AWindowManagerThatInsistsOnItsOwnSizeIsLeftToItAfterAFewTries)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    dlg.ApplyStationLayout(8, 0, 0);
    InsistingWindowManager windowManager(dlg, QSize(700, 500));
    dlg.installEventFilter(&windowManager);
    // This resize already has the manager's size, so it is not counted; a try is counted when the
    // window leaves 700x500.
    dlg.resize(windowManager.size);

    // Settled: the tries stop while the event loop runs on.
    int seen = -1;
    // Counts polls in a row that saw no new try. The first poll compares with -1 and so never
    // counts as quiet, any try sets the count back to 0, and settled means more than 50 quiet
    // polls.
    int quietRounds = 0;
    EXPECT_TRUE(WaitUntil([&] {
        quietRounds = windowManager.windowTries == seen ? quietRounds + 1 : 0;
        seen = windowManager.windowTries;
        return quietRounds > 50;
    }));
    // A window that never gave up would go on trading sizes with the manager; the limit is three
    // tries, after which the manager's size stands.
    EXPECT_LE(windowManager.windowTries, 3);
    EXPECT_EQ(dlg.size(), windowManager.size);

    // The next layout tries again.
    dlg.removeEventFilter(&windowManager);
    // Giving up applies to the layout that was refused, so a new request must reach its full size
    // again.
    dlg.ApplyStationLayout(4, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return dlg.frameGeometry().size() == QSize(665, 710); }));
}

// The layout is applied while the hidden window has no frame yet; the frame it gets
// when shown does not make it larger.
TEST_F(StationDlgTest, StartedHiddenAndRestoredTheWindowHasItsLayoutsSize)
{
    SeedStore([](StationSettings&, StationPersistentState& state) { state.CamView = 8; });
    CStationDlg& dlg = MakeWindow(true);
    StartWindow("ostrevo -m");
    // The empty queue shows that the layout was applied while the window was still hidden, which
    // is the case under test.
    ASSERT_TRUE(WaitUntil([&] { return dlg.LayoutCode() == 8 && display.PendingCount() == 0; }));
    dlg.Restore();
    EXPECT_TRUE(WaitUntil([&] { return dlg.frameGeometry().size() == QSize(948, 592); }))
        << dlg.frameGeometry().width() << " x " << dlg.frameGeometry().height();
    // Without a frame the outer and inner sizes would be equal, and the size check above would
    // prove nothing about frames.
    EXPECT_NE(dlg.frameGeometry().size(), dlg.geometry().size()) << "the platform gave the window no frame";
}

TEST_F(StationDlgTest, F1AndManualOpenTheManual)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_F1);
    dlg.Command(CStationDlg::kManualCommand)->trigger();
    EXPECT_EQ(manualOpened, 2);
}

TEST_F(StationDlgTest, F1InTheAboutBoxOpensTheManual)
{
    CStationDlg& dlg = MakeWindow();
    dlg.show();
    bool aboutShown = false;
    // The command below does not return until the box is closed, so this is queued beforehand and
    // runs from the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutBox*>(QApplication::activeModalWidget());
        // Without the box the flag stays false and the check after the command fails.
        if (!about)
            return;
        aboutShown = true;
        EXPECT_EQ(about->windowModality(), Qt::WindowModal);
        QTest::keyClick(about, Qt::Key_F1);
        // Closes the box, which lets trigger() return.
        about->accept();
    });
    dlg.Command(CStationDlg::kAboutCommand)->trigger();
    EXPECT_TRUE(aboutShown);
    EXPECT_EQ(manualOpened, 1);
}

TEST_F(StationDlgTest, FileExitStopsTheStation)
{
    CStationDlg& dlg = MakeWindow();
    StartWindow();
    dlg.Command(CStationDlg::kExitCommand)->trigger();
    // Stopping begins at once, while the finish is reported later, when the station has wound
    // down; hence one direct check and one wait.
    EXPECT_TRUE(station->IsStopping());
    EXPECT_TRUE(WaitUntil([&] { return finishedCount == 1; }, kStopLimitMs));
}

TEST_F(StationDlgTest, MenuHoldsEveryCommandUnderItsMenu)
{
    // The ids are written as plain numbers on purpose of comparison: a changed constant in the
    // window shows up here. The tray's copied menus carry the same numbers.
    struct Item {
        int id;
        const char* menu;
        const char* text;
    };
    const Item items[] = {
        {32772, "&File", "&Exit"},        {32774, "&Device", "&Select Device\tF2"},
        {32775, "&Options", "&Multiplexing"}, {32776, "&View", "&1 Camera"},
        {32777, "&View", "&4 Cameras"},   {32788, "&View", "&6 Cameras"},
        {32778, "&View", "&8 Cameras"},   {32773, "&Help", "&About..."},
        {32787, "&Help", "&Manual"},
    };
    CStationDlg& dlg = MakeWindow();
    for (const Item& item : items) {
        QAction* command = dlg.Command(item.id);
        ASSERT_NE(command, nullptr) << item.id;
        EXPECT_EQ(command->text(), QString::fromUtf8(item.text)) << item.id;
        // An action made by a menu has that menu as its parent, which is how the test learns where
        // a command sits.
        const auto* menu = qobject_cast<QMenu*>(command->parent());
        ASSERT_NE(menu, nullptr) << item.id;
        EXPECT_EQ(menu->title(), QString::fromUtf8(item.menu)) << item.id;
    }
    // No multiplexer dialog was given to this window.
    EXPECT_FALSE(dlg.Command(32775)->isEnabled());
}

TEST_F(StationDlgTest, WorkersValuesReachTheRegisteredControls)
{
    CStationDlg& dlg = MakeWindow();
    // The values go in by control id, as the workers send them, and wait in the display's queue.
    // Different slots are used so that a wrong base or offset would miss its control.
    display.SetText(ControlId::kFrameRateText + 5, "Frame Rate 4.00");
    display.SetText(ControlId::kForecastText + 7, "Forecast 1.00 MB");
    display.SetMeterRange(ControlId::kArchiveMeter + 2, 0, 50);
    display.SetMeterPosition(ControlId::kMotionMeter + 1, 64);
    auto* frameRate = qobject_cast<QLabel*>(dlg.Control(ControlId::kFrameRateText + 5));
    auto* forecast = qobject_cast<QLabel*>(dlg.Control(ControlId::kForecastText + 7));
    auto* archive = qobject_cast<CMeterBar*>(dlg.Control(ControlId::kArchiveMeter + 2));
    auto* motion = qobject_cast<CMeterBar*>(dlg.Control(ControlId::kMotionMeter + 1));
    ASSERT_TRUE(frameRate && forecast && archive && motion);
    // Runs the event loop until the queue is empty; before that the controls still hold their old
    // values.
    ASSERT_TRUE(WaitUntil([&] { return display.PendingCount() == 0; }));
    EXPECT_EQ(frameRate->text(), QStringLiteral("Frame Rate 4.00"));
    EXPECT_EQ(forecast->text(), QStringLiteral("Forecast 1.00 MB"));
    EXPECT_EQ(archive->Maximum(), 50);
    EXPECT_EQ(motion->Position(), 64);
    // No range is sent for the motion meter here, so 128 is the one it has from the start.
    EXPECT_EQ(motion->Maximum(), 128);
}

TEST(AboutBoxTest, ShowsTheVersionMakerAndAddress)
{
    CAboutBox about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Ostrevo"));
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ostrevo Version 1.0")));
    // filter() keeps the texts that contain the word, so exactly one label may mention it.
    EXPECT_EQ(texts.filter(QStringLiteral("Tolvane")).size(), 1);
}

} // namespace
