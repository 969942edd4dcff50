// The camera options with the station's workers running on the simulated camera: an
// accepted change reaches the archive worker and the image worker at once, and the
// dialog opens from a double-click on a pane, one at a time.

#include "options_dlg_fixture.h"

#include "ostrevo/windows/options_launcher.h"
#include "ostrevo/windows/station_dlg.h"
#include "ostrevo/windows/widget_station_display.h"
#include "support/archive_files.h"
#include "support/decoded_jpeg.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

// An upper limit in milliseconds for whatever depends on frames arriving.
constexpr int kFramesLimitMs = 30000;

class OptionsWorkersTest : public OptionsDlgTest {
protected:
    // Needs a started station. The ASSERT checks leave only this function when they fail; the test
    // that called it goes on.
    void StartCamera()
    {
        const auto& devices = station->Device().Devices().Entries();
        const auto it = std::find(devices.begin(), devices.end(), "Simulated Camera");
        ASSERT_NE(it, devices.end());
        // The device is named by its position in the list, hence the distance from the beginning.
        ASSERT_TRUE(station->Device().InitializeDevice(static_cast<int>(it - devices.begin()), "320x240 24 bit", -1));
    }

    // Gives -1 when there is no count, which can never equal a number of files.
    int32_t FileCount(int slot) const { return station->Settings().Stats.FileCount(slot).value_or(-1); }
};

TEST_F(OptionsWorkersTest, AfterOkTheArchiveIsRecountedAndFilledInTheNewFolder)
{
    const std::string oldFolder = dir.File("old/");
    const std::string newFolder = dir.File("new");
    std::filesystem::create_directories(oldFolder);
    SeedStore([&](StationSettings& s) {
        s.SaveEvery = 200;
        s.Cameras[0].EnableArchving = 1;
        s.Cameras[0].ArchivePath = oldFolder;
    });
    StartStation();
    StartCamera();
    // Waiting for several files makes sure that the worker is busy in the old folder when the path
    // changes under it.
    ASSERT_TRUE(WaitUntil([&] { return ArchiveNamesIn(oldFolder, 1, 0).size() >= 5; }, kFramesLimitMs));
    // Files an earlier run left in the new folder are counted with it.
    MakeArchiveFiles(newFolder, 1, 0, 0, 3);

    OpenOptions();
    Type(COptionsDlg::kArchivePath, newFolder);
    Press(COptionsDlg::kOk);
    ASSERT_EQ(NewMessages(), std::vector<std::string>{});

    EXPECT_TRUE(WaitUntil(
        [&] {
            // Three files were put there beforehand, so more than three proves that the worker
            // writes to the new folder. An equal count proves that it counted afresh instead of
            // carrying on from the old folder's number.
            const auto inNew = static_cast<int32_t>(ArchiveNamesIn(newFolder, 1, 0).size());
            return inNew > 3 && FileCount(0) == inNew;
        },
        kFramesLimitMs));
    // The old folder is counted only after the new one is in use. Once a further file has arrived
    // in the new folder, an unchanged old count shows that the worker has really moved.
    const size_t oldCount = ArchiveNamesIn(oldFolder, 1, 0).size();
    const size_t newCount = ArchiveNamesIn(newFolder, 1, 0).size();
    EXPECT_TRUE(WaitUntil([&] { return ArchiveNamesIn(newFolder, 1, 0).size() > newCount; }, kFramesLimitMs));
    EXPECT_EQ(ArchiveNamesIn(oldFolder, 1, 0).size(), oldCount);
}

TEST_F(OptionsWorkersTest, ListTextsMatchingNoItemAreStoredEmptyAndTheFramesThenStayUnturnedWithTheTextTopLeft)
{
    const std::string staticFile = dir.File("static/cam.jpg");
    std::filesystem::create_directories(dir.File("static"));
    SeedStore([&](StationSettings& s) {
        s.SaveEvery = 200;
        CameraSettings& c = s.Cameras[0];
        c.EnableStaticSave = 1;
        c.StaticPathFile = staticFile;
        // Read by the frames as 90 degrees; the rotation list holds no item beginning so.
        c.Rotation = " 90";
        c.HORZ = "Middle";
        c.VERT = "Up";
        c.EnableOverlay = 1;
        c.OverlayText = "MMMM";
        c.TextColor = 0x0000FF; // red text on red, a solid red box
        c.BackgroundColor = 0x0000FF;
    });
    StartStation();
    StartCamera();
    // The camera delivers 320x240, so a picture of 240x320 shows that " 90" was read as a quarter
    // turn before the dialog is opened.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const DecodedJpeg frame = DecodeJpegFile(staticFile);
            return frame.ok && frame.width == 240 && frame.height == 320;
        },
        kFramesLimitMs));

    OpenOptions();
    for (const int id : {COptionsDlg::kRotation, COptionsDlg::kHorizontalAlign, COptionsDlg::kVerticalAlign})
        EXPECT_EQ(List(id).currentIndex(), -1) << id;
    Press(COptionsDlg::kOk);
    const CameraSettings stored = Stored().Cameras[0];
    EXPECT_EQ(std::make_tuple(stored.Rotation, stored.HORZ, stored.VERT), std::make_tuple("", "", ""));

    // Declared outside the wait so that the last picture decoded is still there for the colour
    // checks.
    DecodedJpeg frame;
    EXPECT_TRUE(WaitUntil(
        [&] {
            frame = DecodeJpegFile(staticFile);
            return frame.ok && frame.width == 320 && frame.height == 240;
        },
        kFramesLimitMs));
    ASSERT_TRUE(frame.ok);
    // A point just inside the corner, where the text's box must now begin. The setting keeps red
    // in its lowest byte, but the decoded pixel has it in the third. JPEG does not keep colours
    // exactly, hence limits instead of equal values.
    const uint32_t topLeft = frame.Pixel(3, 3);
    EXPECT_GT(topLeft >> 16 & 0xFF, 200u) << std::hex << topLeft;
    EXPECT_LT(topLeft >> 8 & 0xFF, 60u) << std::hex << topLeft;
    EXPECT_LT(topLeft & 0xFF, 60u) << std::hex << topLeft;
}

// Counts only visible dialogs, so one that is closed but not yet destroyed does not matter.
int OpenOptionsDialogs()
{
    int open = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        open += qobject_cast<COptionsDlg*>(window) && window->isVisible() ? 1 : 0;
    return open;
}

TEST_F(OptionsWorkersTest, DoubleClickOnAPaneOpensItsSlotsOptionsOneAtATime)
{
    StartStation();
    WidgetStationDisplay windowDisplay;
    CameraOptionsLauncher launcher(*station, messages, OptionsDlgHooks{});
    std::unique_ptr<CStationDlg> window;
    StationWindowHooks hooks;
    // Captures the window pointer by reference because the window is made only on the next line;
    // the hook must not run before that.
    hooks.openCameraOptions = [&](int slot) { launcher.Open(slot, window.get()); };
    window = std::make_unique<CStationDlg>(*station, windowDisplay, std::move(hooks));
    window->ApplyStationLayout(8, 0, 0);
    window->show();

    std::vector<std::string> seen;
    // Queued before the double-click because that call is still running while the dialog is open;
    // the checks have to happen from inside it.
    QTimer::singleShot(0, [&] {
        COptionsDlg* open = launcher.OpenDialog();
        ASSERT_NE(open, nullptr);
        seen.push_back(open->windowTitle().toStdString());
        // A second request while it is open brings the same dialog forward.
        launcher.Open(5, window.get());
        EXPECT_EQ(launcher.OpenDialog(), open);
        EXPECT_EQ(OpenOptionsDialogs(), 1);
        // Closes the dialog so that the double-click below can return.
        open->reject();
    });
    // The panes' ids follow one another from kPicture, so adding 2 hits slot 2, Camera C.
    QTest::mouseDClick(window->Control(CStationDlg::kPicture + 2), Qt::LeftButton);

    EXPECT_EQ(seen, std::vector<std::string>{"Options for Camera C"});
    EXPECT_EQ(launcher.OpenDialog(), nullptr);
    EXPECT_EQ(OpenOptionsDialogs(), 0);
}

} // namespace
