// The "Video Device Setup" window over a real station on the simulated devices: its lists
// in catalog and text order, "&Initialize" with each device (inputs, multiplexing, the
// main window's layout), the live preview only while the window is shown, choosing an
// input, a device that cannot start, a stored input beyond the device's inputs, and the
// window following the station when the device fails and starts again.

#include "ostrevo/base/frame_buffer.h"
#include "ostrevo/capture/samples/scaled_decode.h"
#include "ostrevo/capture/simulated_devices.h"
#include "ostrevo/windows/device_setup_dlg.h"
#include "support/screenshot_file.h"
#include "support/temp_dir.h"
#include "support/watched_simulated_devices.h"
#include "windowed_station.h"

#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace {

// The tests work the device window as a person does, opening it with F2, choosing list entries and
// clicking buttons, then compare its lists and status with the station's capture, its settings and
// the main window's layout. Start has to run before ShowDeviceWindow, and Initialize chooses the
// device before the format, because the format list follows the chosen device. The colour of a
// grabbed frame tells which input really runs, and the count of pictures received tells whether
// the preview is being fed. Two parameterised suites repeat one body over several devices and
// stored inputs.
constexpr const char* kIdle = "Video UnInitialized";
// Text order compares character by character, so 1280x720 comes before 320x240 and 8 bit after 32
// bit.
const QStringList kCameraFormats{"1280x720 24 bit", "320x240 12 bit", "320x240 16 bit", "320x240 24 bit",
                                 "320x240 32 bit",  "320x240 8 bit",  "640x480 24 bit"};
const QStringList kCardFormats{"320x240 24 bit", "640x480 24 bit"};
// The number in an entry's text is not its position: "4: Video Composite" is at position 3, and 3
// is what InputPin stores. kInputColours is indexed by position as well.
const QStringList kCardInputs{"0: Video Tuner", "2: Video Composite", "3: S-Video", "4: Video Composite"};
// The card's video inputs as the picture's bottom-left corner shows them: colour bars,
// plain red, a white ball on green, plain blue.
constexpr uint32_t kInputColours[] = {0x000080, 0xFF0000, 0x00FF00, 0x0000FF};

QStringList Items(const QComboBox& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items;
}

class DeviceSetupDlgTest : public WindowedStationTest {
protected:
    ChoiceListWidget& List(int controlId)
    {
        return *qobject_cast<ChoiceListWidget*>(DeviceWindow().Control(controlId));
    }
    QString Status() { return qobject_cast<QLabel*>(DeviceWindow().Control(CModelessDlg::kStatusText))->text(); }

    // F2 in the main window.
    void ShowDeviceWindow() { QTest::keyClick(window.get(), Qt::Key_F2); }

    // The person picks an entry of a list, as with the mouse.
    void Choose(int listId, const QString& text)
    {
        ChoiceListWidget& list = List(listId);
        const int position = list.findText(text);
        // Stops before a missing text's position of -1 could clear the selection.
        ASSERT_GE(position, 0) << text.toStdString();
        list.setCurrentIndex(position);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand here.
        Q_EMIT list.activated(position);
    }
    void Click(int buttonId) { qobject_cast<QPushButton*>(DeviceWindow().Control(buttonId))->click(); }

    void Initialize(const char* device, const char* format = kCardFormat)
    {
        Choose(CModelessDlg::kDeviceList, QString::fromLatin1(device));
        Choose(CModelessDlg::kFormatList, QString::fromLatin1(format));
        Click(CModelessDlg::kInitializeButton);
        // Tests read the status and the lists right after this helper, so it ends by checking that
        // the display has been applied.
        ASSERT_TRUE(DisplayApplied());
    }

    bool WaitForInputColour(uint32_t rgb)
    {
        // Grabs frame after frame until one matches, since frames of the former input may still
        // come just after a switch. Having no frame yet counts as no match.
        return WaitUntil([&] {
            const std::optional<FrameBuffer> frame = station->Capture().GrabFrame();
            return frame && NearColour(*frame, rgb);
        });
    }
};

TEST_F(DeviceSetupDlgTest, ListsTheDevicesInCatalogOrderAndEachDevicesFormatsInTextOrder)
{
    Start();
    ShowDeviceWindow();
    const QStringList devices = Items(List(CModelessDlg::kDeviceList));
    const int camera = devices.indexOf("Simulated Camera");
    ASSERT_GE(camera, 0);
    // Only the two devices' places relative to each other are checked, so other devices may stand
    // before them in the catalog.
    EXPECT_EQ(devices.indexOf("Simulated Capture Card"), camera + 1);
    EXPECT_EQ(devices.size(), static_cast<qsizetype>(station->Device().Devices().Entries().size()));

    struct Case {
        const char* device;
        const QStringList* formats;
    };
    // The camera comes second, so its pass also shows that the card's formats are replaced and not
    // added to. 320x240 24 bit is preselected both times, though it is first in the card's list
    // and fourth in the camera's.
    for (const Case& c : {Case{"Simulated Capture Card", &kCardFormats}, Case{"Simulated Camera", &kCameraFormats}}) {
        Choose(CModelessDlg::kDeviceList, c.device);
        EXPECT_EQ(Items(List(CModelessDlg::kFormatList)), *c.formats) << c.device;
        EXPECT_EQ(List(CModelessDlg::kFormatList).currentText(), "320x240 24 bit") << c.device;
        EXPECT_TRUE(List(CModelessDlg::kFormatList).isEnabled()) << c.device;
    }
    // Choosing a device only fills the format list: nothing runs, and the input list stays empty
    // until a device is started.
    EXPECT_EQ(Status(), kIdle);
    EXPECT_EQ(List(CModelessDlg::kInputList).count(), 0);
    EXPECT_FALSE(List(CModelessDlg::kInputList).isEnabled());
    EXPECT_FALSE(station->Capture().IsRunning());
}

// One row holds what to start and what must be seen afterwards. The pointers refer to constants at
// namespace scope, which outlive the tests.
struct InitializeCase {
    const char* name;
    const char* device;
    const char* format;
    bool multiplexingStored; // with inputs 1 and 2 and the four-camera layout
    const QStringList* inputs;
    bool inputsEnabled;
    int32_t enableMuxAfter;
    int layoutCode;
    // The picture control is two pixels larger than the video each way: 320x240 gives 322x242.
    QRect slotAPicture;
    const char* status;
};

const QStringList kNoInputs;

// With multiplexing stored, the card keeps it and the four-camera layout, and its inputs are
// listed but cannot be chosen. The camera has no inputs to switch between, so starting it sets
// EnableMux to 0 and brings back layout 1.
const InitializeCase kInitializeCases[] = {
    {"CardWithoutMultiplexing", "Simulated Capture Card", "320x240 24 bit", false, &kCardInputs, true, 0, 1,
     {10, 10, 322, 242}, "Decompressed Video Running at 320x240 24bit"},
    {"CardWhileMultiplexing", "Simulated Capture Card", "320x240 24 bit", true, &kCardInputs, false, 1, 4,
     {5, 10, 322, 242}, "Decompressed Video Running at 320x240 24bit"},
    {"CameraEndsMultiplexing", "Simulated Camera", "320x240 24 bit", true, &kNoInputs, false, 0, 1,
     {10, 10, 322, 242}, "Decompressed Video Running at 320x240 24bit"},
    {"CameraSizesTheWindowToItsVideo", "Simulated Camera", "640x480 24 bit", false, &kNoInputs, false, 0, 1,
     {10, 10, 642, 482}, "Decompressed Video Running at 640x480 24bit"},
};

// GoogleTest finds this overload through the struct's namespace and prints the row's name in place
// of its raw bytes.
void PrintTo(const InitializeCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeviceSetupDlgInitializeTest : public DeviceSetupDlgTest, public ::testing::WithParamInterface<InitializeCase> {};

TEST_P(DeviceSetupDlgInitializeTest, ShowsTheStartedDeviceAndLaysOutTheMainWindow)
{
    const InitializeCase& c = GetParam();
    // The store is seeded before Start, because the station takes its settings from there when it
    // starts.
    if (c.multiplexingStored) {
        SeedStore([](StationSettings& settings, StationPersistentState& state) {
            settings.EnableMux = 1;
            settings.Cameras[0].MuxerInputs = 1;
            settings.Cameras[1].MuxerInputs = 1;
            state.CamView = 4;
        });
    }
    Start();
    ShowDeviceWindow();
    Initialize(c.device, c.format);

    EXPECT_TRUE(station->Capture().IsRunning());
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(Items(List(CModelessDlg::kInputList)), *c.inputs);
    EXPECT_EQ(List(CModelessDlg::kInputList).isEnabled(), c.inputsEnabled);
    EXPECT_EQ(FromSettings([](const StationSettings& s) { return s.EnableMux; }), c.enableMuxAfter);
    // No input was chosen, so the card starts on position 0; the camera, which has no inputs,
    // leaves 0 there too.
    EXPECT_EQ(FromSettings([](const StationSettings& s) { return s.InputPin; }), 0);
    EXPECT_EQ(FromSettings([](const StationSettings& s) { return s.VideoFormat; }), c.format);
    EXPECT_EQ(window->LayoutCode(), c.layoutCode);
    EXPECT_EQ(window->Control(CStationDlg::kPicture)->geometry(), c.slotAPicture);
    EXPECT_TRUE(messages.Shown().empty());
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceSetupDlgInitializeTest, ::testing::ValuesIn(kInitializeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSetupDlgTest, PreviewGetsPicturesOnlyWhileTheWindowIsShown)
{
    Start();
    ShowDeviceWindow();
    Initialize("Simulated Capture Card");
    const PreviewArea& preview = DeviceWindow().Preview();
    // Three pictures show a running stream and not just a single first picture.
    ASSERT_TRUE(WaitUntil([&] { return preview.PicturesReceived() >= 3 && !preview.Picture().isNull(); }));

    DeviceWindow().close();
    ASSERT_FALSE(DeviceWindow().isVisible());
    // A picture already on its way when the window went may still arrive.
    QTest::qWait(300);
    // This count is the base for both checks: it must stand still for a second while the window is
    // hidden, then grow by at least three once the window is back. No new Initialize is needed for
    // that, so hiding the window stops the preview and not the capture.
    const int receivedWhenHidden = preview.PicturesReceived();
    QTest::qWait(1000);
    EXPECT_EQ(preview.PicturesReceived(), receivedWhenHidden);

    ShowDeviceWindow();
    EXPECT_TRUE(WaitUntil([&] { return preview.PicturesReceived() >= receivedWhenHidden + 3; }));

    Click(CModelessDlg::kUnInitializeButton);
    // Checked without a wait, so the click itself has to clear the picture.
    EXPECT_TRUE(preview.Picture().isNull());
    EXPECT_EQ(Status(), kIdle);
}

TEST_F(DeviceSetupDlgTest, PreviewDecodesACameraJpegOnlyAsLargeAsItsArea)
{
    Start();
    ShowDeviceWindow();
    Initialize(kSimulatedMjpegCameraName, "1280x720 24 bit");
    const PreviewArea& preview = DeviceWindow().Preview();
    const std::optional<PictureArea> area = preview.Area();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->width, preview.contentsRect().width());
    EXPECT_EQ(area->height, preview.contentsRect().height());
    const int denominator = ScaleCovering(1280, 720, *area);
    // With a denominator of 1 a full-size decode would pass the size check below as well. With 2
    // the picture has to be 640x360, with 4 it has to be 320x180.
    ASSERT_GT(denominator, 1) << "the area is smaller than half the picture";
    ASSERT_TRUE(WaitUntil([&] { return preview.PicturesReceived() >= 3 && !preview.Picture().isNull(); }));
    EXPECT_EQ(preview.Picture().size(), QSize(1280 / denominator, 720 / denominator));
    const TempDir pictures;
    DeviceWindow().grab().save(QString::fromStdString(ScreenshotFile(pictures.File("device_setup_scaled_preview.png"))));

    DeviceWindow().close();
    // A picture already on its way when the window went may still arrive.
    QTest::qWait(300);
    const int receivedWhenHidden = preview.PicturesReceived();
    QTest::qWait(1000);
    EXPECT_EQ(preview.PicturesReceived(), receivedWhenHidden);
}

TEST_F(DeviceSetupDlgTest, ChoosingAnInputRoutesItAndStoresIt)
{
    Start();
    ShowDeviceWindow();
    Initialize("Simulated Capture Card");
    // Neither position is 0, where the card starts, so each pass needs a real switch: position 3
    // has to give plain blue and position 1 plain red.
    for (const int position : {3, 1}) {
        Choose(CModelessDlg::kInputList, kCardInputs[position]);
        EXPECT_EQ(List(CModelessDlg::kInputList).currentIndex(), position);
        EXPECT_EQ(FromSettings([](const StationSettings& s) { return s.InputPin; }), position);
        EXPECT_TRUE(WaitForInputColour(kInputColours[position])) << position;
    }
}

// Position 2 exists on the card and is kept. 4 is the first position beyond the last one, 3, and 7
// lies further out; both fall back to 0.
struct StoredInputCase {
    int32_t storedInputPin;
    int routed; // the input that runs, selected and stored
};

void PrintTo(const StoredInputCase& c, std::ostream* out)
{
    *out << "InputPin " << c.storedInputPin;
}

class DeviceSetupDlgStoredInputTest : public DeviceSetupDlgTest,
                                      public ::testing::WithParamInterface<StoredInputCase> {};

// The card has four video inputs: a stored input beyond them (another card's) starts
// the first one, selected and stored, as an input whose routing fails would.
TEST_P(DeviceSetupDlgStoredInputTest, StartsTheStoredInputOrTheFirstWhenTheDeviceLacksIt)
{
    const StoredInputCase& c = GetParam();
    // The settings name a device by its index, so the index is looked up here and not written as a
    // fixed number.
    const int card = DeviceIndex("Simulated Capture Card");
    ASSERT_GE(card, 0);
    SeedStore([&](StationSettings& settings, StationPersistentState& state) {
        settings.Device = card;
        settings.InputPin = c.storedInputPin;
        // With VideoOn stored, Start itself starts the device, so the capture is expected to run
        // without any click in the device window.
        state.VideoOn = 1;
    });
    Start();
    ASSERT_TRUE(station->Capture().IsRunning());
    // The window has not been shown yet, but its lists already follow the started device.
    EXPECT_EQ(List(CModelessDlg::kDeviceList).currentIndex(), card);
    EXPECT_EQ(Items(List(CModelessDlg::kInputList)), kCardInputs);
    EXPECT_EQ(List(CModelessDlg::kInputList).currentIndex(), c.routed);
    EXPECT_TRUE(List(CModelessDlg::kInputList).isEnabled());
    EXPECT_EQ(FromSettings([](const StationSettings& s) { return s.InputPin; }), c.routed);
    // The setting and the selection could agree without the card having been switched; the frame's
    // colour shows the input that really runs.
    EXPECT_TRUE(WaitForInputColour(kInputColours[c.routed]));
}

INSTANTIATE_TEST_SUITE_P(StoredInputs, DeviceSetupDlgStoredInputTest,
                         ::testing::Values(StoredInputCase{2, 2}, StoredInputCase{4, 0}, StoredInputCase{7, 0}),
                         [](const auto& info) { return "Stored" + std::to_string(info.param.storedInputPin); });

TEST_F(DeviceSetupDlgTest, ADeviceThatCannotStartShowsInitFailedAndLeavesTheStationIdle)
{
    Start();
    ShowDeviceWindow();
    // The card runs first, so that the failed start of the camera has a running device to end.
    Initialize("Simulated Capture Card");
    ASSERT_TRUE(station->Capture().IsRunning());
    // Another program holds the camera.
    RecordingMessages otherMessages;
    // This second capture object has messages of its own, so the ones counted below come from the
    // station alone.
    CDXVideo other(otherMessages);
    ASSERT_EQ(other.Initialize(DeviceIndex("Simulated Camera"), nullptr, "320x240 24 bit"), 0);

    Initialize("Simulated Camera");
    const std::vector<ShownMessage> shown = messages.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Failed to Render Stream, Device may already be in use");
    EXPECT_EQ(shown[0].caption, "Init Failed");
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    // The card's graph went with the failed start; nothing runs and nothing was stored.
    EXPECT_FALSE(station->Capture().IsRunning());
    EXPECT_FALSE(station->Device().VideoOn());
    EXPECT_EQ(Status(), kIdle);
    EXPECT_TRUE(DeviceWindow().Preview().Picture().isNull());
    // The settings still name the card, the last device that started.
    EXPECT_EQ(FromSettings([](const StationSettings& s) { return s.Device; }),
              DeviceIndex("Simulated Capture Card"));
    // The failed attempt must not take the camera away from its holder.
    EXPECT_TRUE(other.IsRunning());
}

TEST_F(DeviceSetupDlgTest, FollowsTheStationWhenTheDeviceFailsAndStartsAgain)
{
    // The station is made before Start so that its catalog can be handed to the watched devices
    // first; the window then offers their card.
    MakeStation();
    WatchedSimulatedDevices watched(station->Capture().Catalog());
    Start();
    ShowDeviceWindow();
    Initialize(WatchedSimulatedDevices::kCardName);
    ASSERT_EQ(Status(), "Decompressed Video Running at 320x240 24bit");

    watched.FailStreaming();
    // The failure text has to be seen first. Without this wait the next one could be met at once
    // by the running status from before the failure, and the restart would go unchecked.
    ASSERT_TRUE(WaitUntil([&] { return Status().startsWith("Video Failed: "); })) << Status().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Status() == "Decompressed Video Running at 320x240 24bit"; }))
        << Status().toStdString();
    // The inputs are listed once after the restart, neither lost nor doubled.
    EXPECT_EQ(Items(List(CModelessDlg::kInputList)), kCardInputs);
    // The failure was told once.
    EXPECT_EQ(MessagesCaptioned("Video Failed").size(), 1u);
    // Nothing else was shown either, so the restart itself brings no message.
    EXPECT_EQ(messages.Shown().size(), 1u);
}

TEST_F(DeviceSetupDlgTest, CloseBoxHidesTheWindowAndEscapeKeepsItF1OpensTheManual)
{
    Start();
    ShowDeviceWindow();
    CModelessDlg& device = DeviceWindow();
    ASSERT_TRUE(device.isVisible());
    // A plain QDialog closes on Escape; this window has to stay.
    QTest::keyClick(&device, Qt::Key_Escape);
    EXPECT_TRUE(device.isVisible());
    QTest::keyClick(&device, Qt::Key_F1);
    EXPECT_EQ(manualOpened, 1);

    // close() returns false when the window refuses to be closed: it only hides, and the object
    // lives on.
    EXPECT_FALSE(device.close());
    EXPECT_FALSE(device.isVisible());
    ShowDeviceWindow();
    // F2 brings back the same object and does not build a new one, so the reference taken above
    // still holds.
    EXPECT_EQ(window->DeviceSetupWindow(), &device);
    EXPECT_TRUE(device.isVisible());
}

} // namespace
