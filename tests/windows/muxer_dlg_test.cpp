// The multiplexer dialog over a real station on the simulated devices: the refusal of a
// device that cannot multiplex, the controls filled from the settings, the checks of OK
// with their messages, the layout chosen for the ticked inputs, the values stored and
// saved, and the image worker multiplexing the ticked inputs afterwards.

#include "ostrevo/windows/muxer_dlg.h"

#include "ostrevo/base/frame_buffer.h"
#include "support/watched_simulated_devices.h"
#include "windowed_station.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kCannotMultiplexText =
    "The currently selected video device eithor does not have\nenough input pins to multiplex, or is not Initialized.";
constexpr const char* kSpeedText = "Mux Speed Cannot be Greater than 15000ms or Less Than 100ms";
constexpr const char* kTwoInputsText = "At least 2 Inputs must be selected to Enable Multiplexing";

class MuxerDlgTest : public WindowedStationTest {
protected:
    void StartWithCard()
    {
        Start();
        ASSERT_TRUE(station->Device().InitializeDevice(DeviceIndex("Simulated Capture Card"), kCardFormat, -1));
    }

    std::unique_ptr<CMuxerDlg> MakeDialog()
    {
        return std::make_unique<CMuxerDlg>(*station, messages, *window, [this] { ++manualOpened; });
    }

    static QCheckBox& Box(CMuxerDlg& dialog, int id) { return *qobject_cast<QCheckBox*>(dialog.Control(id)); }
    static QLineEdit& Speed(CMuxerDlg& dialog)
    {
        return *qobject_cast<QLineEdit*>(dialog.Control(CMuxerDlg::kSpeedField));
    }
    static void ClickOk(CMuxerDlg& dialog)
    {
        qobject_cast<QPushButton*>(dialog.Control(CMuxerDlg::kOkButton))->click();
    }

    // Ticks exactly the inputs given (1..8), sets the switch and the speed, and presses OK.
    static void Choose(CMuxerDlg& dialog, bool multiplexing, const std::vector<int>& inputs, const char* speed)
    {
        for (int s = 0; s < kSlotCount; ++s)
            Box(dialog, CMuxerDlg::kFirstInput + s).setChecked(false);
        for (const int input : inputs)
            Box(dialog, CMuxerDlg::kFirstInput + input - 1).setChecked(true);
        Box(dialog, CMuxerDlg::kEnableMuxing).setChecked(multiplexing);
        Speed(dialog).setText(QString::fromLatin1(speed));
        ClickOk(dialog);
    }

    // What the settings hold for multiplexing, as text: "on 1,3 250".
    static std::string MuxSettings(const StationSettings& settings)
    {
        std::string text = settings.EnableMux != 0 ? "on" : "off";
        std::string inputs;
        for (int s = 0; s < kSlotCount; ++s)
            if (settings.Cameras[s].MuxerInputs != 0)
                inputs += (inputs.empty() ? "" : ",") + std::to_string(s + 1);
        return text + " " + (inputs.empty() ? "-" : inputs) + " " + std::to_string(settings.MuxerSpeed);
    }
};

struct RefusalCase {
    const char* name;
    const char* device; // started before the dialog opens; null: none
    bool failed;        // the device stopped on its own and waits for its restart
};

class MuxerDlgRefusalTest : public MuxerDlgTest, public ::testing::WithParamInterface<RefusalCase> {};

// A camera has no crossbar; a device that failed has no graph until it runs again.
TEST_P(MuxerDlgRefusalTest, ADeviceThatCannotMultiplexGetsTheMessageAndNoDialog)
{
    const RefusalCase& c = GetParam();
    MakeStation();
    WatchedSimulatedDevices watched(station->Capture().Catalog());
    Start();
    if (c.device) {
        ASSERT_TRUE(station->Device().InitializeDevice(DeviceIndex(c.device), kCardFormat, -1));
    }
    if (c.failed) {
        watched.FailStreaming();
        ASSERT_TRUE(WaitUntil([&] { return station->Device().Restarting(); }));
    }
    const auto dialog = MakeDialog();
    EXPECT_EQ(dialog->Open(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    // A failed device has also told its failure.
    const std::vector<ShownMessage> shown = MessagesCaptioned("Cannot Multiplex");
    EXPECT_EQ(messages.Shown().size(), c.failed ? 2u : 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kCannotMultiplexText);
    EXPECT_EQ(shown[0].caption, "Cannot Multiplex");
    EXPECT_EQ(shown[0].icon, MessageIcon::Warning);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, MuxerDlgRefusalTest,
    ::testing::Values(RefusalCase{"NoDeviceStarted", nullptr, false},
                      RefusalCase{"CameraWithoutCrossbar", "Simulated Camera", false},
                      RefusalCase{"CardWaitingForItsRestart", WatchedSimulatedDevices::kCardName, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MuxerDlgTest, ShowsTheStoredValuesWithTheInputsTheCardLacksDisabled)
{
    SeedStore([](StationSettings& settings, StationPersistentState&) {
        settings.EnableMux = 1;
        settings.MuxerSpeed = 400;
        settings.Cameras[1].MuxerInputs = 1;
        settings.Cameras[6].MuxerInputs = 1;
    });
    StartWithCard();
    const auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    EXPECT_EQ(dialog->windowTitle(), "Muliplexer / Demulitplexer Options");
    // The main window waits for it; the device setup window does not.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(Box(*dialog, CMuxerDlg::kEnableMuxing).isChecked());
    EXPECT_EQ(Speed(*dialog).text(), "400");
    // The card has four video inputs.
    for (int s = 0; s < kSlotCount; ++s) {
        const QCheckBox& box = Box(*dialog, CMuxerDlg::kFirstInput + s);
        EXPECT_EQ(box.text(), QStringLiteral("Input &%1").arg(s + 1));
        EXPECT_EQ(box.isChecked(), s == 1 || s == 6) << s;
        EXPECT_EQ(box.isEnabled(), s < 4) << s;
    }
    EXPECT_TRUE(messages.Shown().empty());
}

struct OkCase {
    const char* name;
    bool multiplexing;
    std::vector<int> inputs; // ticked, 1..8
    const char* speed;
    const char* refusal;     // the message, or null when accepted
    int layoutCode;          // after an accepted OK
};

const OkCase kOkCases[] = {
    {"Speed99Refused", true, {1, 2}, "99", kSpeedText, 0},
    {"Speed15001Refused", true, {1, 2}, "15001", kSpeedText, 0},
    {"EmptySpeedRefused", true, {1, 2}, "", kSpeedText, 0},
    {"TextSpeedRefused", false, {}, "fast", kSpeedText, 0},
    {"OneInputWhileMultiplexingRefused", true, {1}, "250", kTwoInputsText, 0},
    {"SpeedIsCheckedFirst", true, {1}, "50", kSpeedText, 0},
    {"Speed100", true, {1, 2}, "100", nullptr, 4},
    {"Speed15000", true, {1, 2}, "15000", nullptr, 4},
    {"LeadingDigitsCount", true, {1, 2}, "250ms", nullptr, 4},
    {"Inputs1And3", true, {1, 3}, "250", nullptr, 4},
    {"Inputs1And4", true, {1, 4}, "250", nullptr, 4},
    {"Inputs1And5", true, {1, 5}, "250", nullptr, 6},
    {"Inputs1And6", true, {1, 6}, "250", nullptr, 6},
    {"Inputs1And7", true, {1, 7}, "250", nullptr, 8},
    {"Inputs3And8", true, {3, 8}, "250", nullptr, 8},
    {"AllEightInputs", true, {1, 2, 3, 4, 5, 6, 7, 8}, "250", nullptr, 8},
    {"MultiplexingOffWithOneInput", false, {1}, "250", nullptr, 1},
    {"MultiplexingOffWithFiveInputs", false, {1, 2, 3, 4, 5}, "250", nullptr, 1},
    {"MultiplexingOffWithNoInput", false, {}, "250", nullptr, 1},
};

void PrintTo(const OkCase& c, std::ostream* out)
{
    *out << c.name;
}

class MuxerDlgOkTest : public MuxerDlgTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(MuxerDlgOkTest, ChecksTheValuesThenStoresSavesAndLaysOutTheWindow)
{
    const OkCase& c = GetParam();
    StartWithCard();
    const std::string before = FromSettings(MuxSettings);
    const auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    dialog->show();
    Choose(*dialog, c.multiplexing, c.inputs, c.speed);
    ASSERT_TRUE(DisplayApplied());

    if (c.refusal) {
        const std::vector<ShownMessage> shown = messages.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.refusal);
        EXPECT_EQ(shown[0].caption, "Invalid Value");
        EXPECT_EQ(shown[0].icon, MessageIcon::Warning);
        // The dialog stays as the person left it; nothing was stored, saved or laid out.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Speed(*dialog).text(), QString::fromLatin1(c.speed));
        EXPECT_EQ(FromSettings(MuxSettings), before);
        EXPECT_EQ(FromStore(MuxSettings), "off - 250");
        EXPECT_EQ(window->LayoutCode(), 1);
        return;
    }
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    std::string inputs;
    for (const int input : c.inputs)
        inputs += (inputs.empty() ? "" : ",") + std::to_string(input);
    const std::string expected = std::string(c.multiplexing ? "on " : "off ") + (inputs.empty() ? "-" : inputs) + " "
                                 + std::to_string(ParseDecimalLikeAtoi(c.speed));
    EXPECT_EQ(FromSettings(MuxSettings), expected);
    EXPECT_EQ(FromStore(MuxSettings), expected);
    EXPECT_TRUE(WaitUntil([&] { return window->LayoutCode() == c.layoutCode; })) << window->LayoutCode();
    EXPECT_EQ(station->CamView(), c.layoutCode);
}

INSTANTIATE_TEST_SUITE_P(Values, MuxerDlgOkTest, ::testing::ValuesIn(kOkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored input the card lacks ("Input &7" on a four-input card) shows ticked but
// disabled, counts towards the two inputs and chooses the eight-camera layout.
TEST_F(MuxerDlgTest, AStoredInputTheCardLacksCountsAndChoosesTheLayout)
{
    SeedStore([](StationSettings& settings, StationPersistentState&) { settings.Cameras[6].MuxerInputs = 1; });
    StartWithCard();
    const auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    Box(*dialog, CMuxerDlg::kFirstInput).setChecked(true);
    Box(*dialog, CMuxerDlg::kEnableMuxing).setChecked(true);
    ClickOk(*dialog);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(FromSettings(MuxSettings), "on 1,7 250");
    EXPECT_TRUE(WaitUntil([&] { return window->LayoutCode() == 8; }));
}

TEST_F(MuxerDlgTest, AfterOkTheImageWorkerMultiplexesTheTickedInputs)
{
    StartWithCard();
    const auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    Choose(*dialog, true, {1, 2, 4}, "100");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);

    // Slot s shows video input s: colour bars, plain red, (slot C not ticked), plain blue.
    const auto slotShows = [&](int slot, uint32_t rgb) {
        const std::shared_ptr<const FrameBuffer> image = station->Views()[slot].Image();
        return image && station->Views()[slot].IsActive() && NearColour(*image, rgb);
    };
    EXPECT_TRUE(WaitUntil([&] { return slotShows(0, 0x000080) && slotShows(1, 0xFF0000) && slotShows(3, 0x0000FF); }));
    EXPECT_FALSE(station->Views()[2].IsActive());
    EXPECT_EQ(window->LayoutCode(), 4);
}

TEST_F(MuxerDlgTest, ValuesChosenWhileTheDeviceFailedTakeEffectWhenItRunsAgain)
{
    MakeStation();
    WatchedSimulatedDevices watched(station->Capture().Catalog());
    Start();
    ASSERT_TRUE(station->Device().InitializeDevice(DeviceIndex(WatchedSimulatedDevices::kCardName), kCardFormat, -1));
    const auto dialog = MakeDialog();
    ASSERT_TRUE(dialog->FillControls());
    watched.FailStreaming();
    ASSERT_TRUE(WaitUntil([&] { return station->Device().Restarting(); }));

    Choose(*dialog, true, {1, 2}, "100");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(FromStore(MuxSettings), "on 1,2 100");
    ASSERT_TRUE(WaitUntil([&] { return station->Capture().IsRunning(); }));
    EXPECT_EQ(FromSettings(MuxSettings), "on 1,2 100");
    const auto active = [&](int slot) { return station->Views()[slot].IsActive() && station->Views()[slot].Image(); };
    EXPECT_TRUE(WaitUntil([&] { return active(0) && active(1); }));
    EXPECT_EQ(MessagesCaptioned("Video Failed").size(), messages.Shown().size());
}

// A worker that holds the settings past their wait: opening and OK both say so, and
// nothing changes.
TEST_F(MuxerDlgTest, SettingsHeldPastTheirWaitAreToldAndChangeNothing)
{
    StartWithCard();
    const auto dialog = MakeDialog();
    const auto heldWhile = [&](const std::function<void()>& action) {
        station->Settings().LockWait = std::chrono::milliseconds(20);
        {
            const auto held = station->Settings().Lock();
            ASSERT_TRUE(held);
            action();
        }
        station->Settings().LockWait = kLockWait;
    };

    heldWhile([&] { EXPECT_EQ(dialog->Open(), QDialog::Rejected); });
    EXPECT_FALSE(dialog->isVisible());
    std::vector<ShownMessage> shown = MessagesCaptioned("Multiplexing");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("Please try again"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].icon, MessageIcon::Warning);

    ASSERT_TRUE(dialog->FillControls());
    dialog->show();
    heldWhile([&] { Choose(*dialog, true, {1, 2}, "300"); });
    shown = MessagesCaptioned("Multiplexing");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].text.find("Please try again"), std::string::npos) << shown[1].text;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(FromSettings(MuxSettings), "off - 250");
    EXPECT_EQ(FromStore(MuxSettings), "off - 250");
}

TEST_F(MuxerDlgTest, CancelAndEscapeChangeNothingF1OpensTheManual)
{
    StartWithCard();
    for (const bool escape : {false, true}) {
        const auto dialog = MakeDialog();
        ASSERT_TRUE(dialog->FillControls());
        dialog->show();
        Box(*dialog, CMuxerDlg::kFirstInput).setChecked(true);
        Box(*dialog, CMuxerDlg::kFirstInput + 1).setChecked(true);
        Box(*dialog, CMuxerDlg::kEnableMuxing).setChecked(true);
        QTest::keyClick(dialog.get(), Qt::Key_F1);
        if (escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            qobject_cast<QPushButton*>(dialog->Control(CMuxerDlg::kCancelButton))->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(manualOpened, 2);
    EXPECT_EQ(FromSettings(MuxSettings), "off - 250");
    EXPECT_TRUE(messages.Shown().empty());
}

} // namespace
