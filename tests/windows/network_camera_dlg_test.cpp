// The "Network Camera" dialog on its own: what OK refuses (with the core's message, the
// dialog open and the field at fault focused) and accepts, what editing shows, F1. Then
// the network camera buttons of the "Video Device Setup" window over a real station on
// the simulated devices: adding, editing and removing a camera stores the list and shows
// it in the device list, Edit and Remove only for a network camera, a refusal of the
// core is told, and no title, question or message holds a password.

#include "ostrevo/capture/monitored_devices.h"
#include "ostrevo/windows/device_setup_dlg.h"
#include "ostrevo/windows/network_camera_dlg.h"
#include "windowed_station.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kPassword = "hunter2";
const NetworkCameraEntry kPorch{"Porch", "rtsp://admin:hunter2@127.0.0.1:8554/cam"};
const std::string kPorchListed = "Porch (rtsp://admin@127.0.0.1:8554/cam)";
const NetworkCameraEntry kGate{"Gate", "http://viewer:hunter2@127.0.0.1:8080/video.mjpg"};
const std::string kGateListed = "Gate (http://viewer@127.0.0.1:8080/video.mjpg)";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

QLineEdit& Field(const NetworkCameraDlg& dialog, int id)
{
    return *qobject_cast<QLineEdit*>(dialog.Control(id));
}

void Type(NetworkCameraDlg& dialog, const NetworkCameraEntry& entry)
{
    Field(dialog, NetworkCameraDlg::kNameField).setText(QString::fromStdString(entry.name));
    Field(dialog, NetworkCameraDlg::kUrlField).setText(QString::fromStdString(entry.url));
}

void ClickOk(NetworkCameraDlg& dialog)
{
    qobject_cast<QPushButton*>(dialog.Control(NetworkCameraDlg::kOkButton))->click();
}

struct RefusedCase {
    const char* name;
    NetworkCameraEntry typed;
    int fieldAtFault;
};

const RefusedCase kRefusedCases[] = {
    {"EmptyName", {"", "rtsp://admin:hunter2@127.0.0.1:8554/cam"}, NetworkCameraDlg::kNameField},
    {"BlankName", {"   ", "rtsp://admin:hunter2@127.0.0.1:8554/cam"}, NetworkCameraDlg::kNameField},
    {"EmptyUrl", {"Yard", ""}, NetworkCameraDlg::kUrlField},
    {"UnknownScheme", {"Yard", "ftp://admin:hunter2@127.0.0.1/cam"}, NetworkCameraDlg::kUrlField},
    {"NoHost", {"Yard", "rtsp://admin:hunter2@/cam"}, NetworkCameraDlg::kUrlField},
    {"NameOfAnotherCamera", {"porch", "rtsp://admin:hunter2@127.0.0.1:9554/cam"}, NetworkCameraDlg::kNameField},
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class NetworkCameraDlgRefusesTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NetworkCameraDlgRefusesTest, ShowsTheProblemAndStaysOpenOnTheFieldAtFault)
{
    const RefusedCase& c = GetParam();
    const std::vector<NetworkCameraEntry> stored{kPorch};
    RecordingMessages messages;
    NetworkCameraDlg dialog(nullptr, messages, {}, stored, -1, {});
    dialog.show();
    Type(dialog, c.typed);
    ClickOk(dialog);

    const std::vector<ShownMessage> shown = messages.Shown();
    ASSERT_EQ(shown.size(), 1u);
    const NetworkCameraEntry trimmed{QString::fromStdString(c.typed.name).trimmed().toStdString(), c.typed.url};
    EXPECT_EQ(shown[0].text, NetworkCameraEntryProblem(stored, trimmed, -1).value_or("(accepted)"));
    EXPECT_EQ(shown[0].caption, "Invalid Value");
    EXPECT_FALSE(Contains(shown[0].text, kPassword)) << shown[0].text;
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.focusWidget(), dialog.Control(c.fieldAtFault));
    EXPECT_FALSE(Contains(dialog.windowTitle().toStdString(), kPassword));
}

INSTANTIATE_TEST_SUITE_P(Values, NetworkCameraDlgRefusesTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkCameraDlgTest, AcceptsAnRtspAddressWithUserAndPassword)
{
    RecordingMessages messages;
    NetworkCameraDlg dialog(nullptr, messages, {}, {kGate}, -1, {});
    dialog.show();
    Type(dialog, {" Shed ", "rtsp://user:pw@127.0.0.1:8554/cam "});
    ClickOk(dialog);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Entry(), (NetworkCameraEntry{"Shed", "rtsp://user:pw@127.0.0.1:8554/cam"}));
}

TEST(NetworkCameraDlgTest, EditingShowsTheStoredCameraAndKeepsItsOwnName)
{
    RecordingMessages messages;
    int manualOpened = 0;
    NetworkCameraDlg dialog(nullptr, messages, kPorch, {kGate, kPorch}, 1, [&] { ++manualOpened; });
    dialog.show();
    EXPECT_EQ(Field(dialog, NetworkCameraDlg::kNameField).text().toStdString(), kPorch.name);
    EXPECT_EQ(Field(dialog, NetworkCameraDlg::kUrlField).text().toStdString(), kPorch.url);
    EXPECT_EQ(dialog.windowTitle(), "Network Camera");

    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(manualOpened, 1);
    EXPECT_TRUE(dialog.isVisible());

    Field(dialog, NetworkCameraDlg::kUrlField).setText("rtsp://admin:hunter2@127.0.0.1:8555/cam");
    ClickOk(dialog);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Entry(), (NetworkCameraEntry{"Porch", "rtsp://admin:hunter2@127.0.0.1:8555/cam"}));
}

// The device setup window with answers given by the test instead of modal boxes; the
// network cameras are kept in the test's store.
class NetworkCameraButtonsTest : public WindowedStationTest {
protected:
    void StartWithPrompts()
    {
        Start();
        CModelessDlg::NetworkCameraPrompts prompts;
        prompts.askCamera = [this](const NetworkCameraEntry& shown, const std::vector<NetworkCameraEntry>& stored,
                                   int replacing) {
            asked.push_back({shown, stored, replacing});
            return answer;
        };
        prompts.askYes = [this](const std::string& question) {
            questions.push_back(question);
            return yes;
        };
        prompts.tell = [this](const std::string& problem) { told.push_back(problem); };
        DeviceWindow().SetNetworkCameraPrompts(std::move(prompts));
        QTest::keyClick(window.get(), Qt::Key_F2);
    }

    QPushButton& Button(int id) { return *qobject_cast<QPushButton*>(DeviceWindow().Control(id)); }
    ChoiceListWidget& Devices() { return *qobject_cast<ChoiceListWidget*>(DeviceWindow().Control(CModelessDlg::kDeviceList)); }

    void Choose(const std::string& device)
    {
        const int position = Devices().findText(QString::fromStdString(device));
        ASSERT_GE(position, 0) << device;
        Devices().setCurrentIndex(position);
        Q_EMIT Devices().activated(position);
    }

    std::vector<std::string> Listed()
    {
        std::vector<std::string> items;
        for (int i = 0; i < Devices().count(); ++i)
            items.push_back(Devices().itemText(i).toStdString());
        return items;
    }

    int Position(const std::string& device)
    {
        const std::vector<std::string> items = Listed();
        const auto it = std::find(items.begin(), items.end(), device);
        return it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }

    std::vector<NetworkCameraEntry> Stored() const
    {
        CRegistryStore store(StorePath(), CRegistryStore::Access::ReadOnly);
        return ReadNetworkCameras(store);
    }

    void AddCamera(const NetworkCameraEntry& camera)
    {
        answer = camera;
        Button(CModelessDlg::kAddCameraButton).click();
    }

    // Every text the person was shown around the buttons.
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts = questions;
        texts.insert(texts.end(), told.begin(), told.end());
        for (const ShownMessage& message : messages.Shown()) {
            texts.push_back(message.text);
            texts.push_back(message.caption);
        }
        texts.push_back(DeviceWindow().windowTitle().toStdString());
        texts.push_back(qobject_cast<QLabel*>(DeviceWindow().Control(CModelessDlg::kStatusText))->text().toStdString());
        const std::vector<std::string> listed = Listed();
        texts.insert(texts.end(), listed.begin(), listed.end());
        return texts;
    }

    struct Asked {
        NetworkCameraEntry shown;
        std::vector<NetworkCameraEntry> stored;
        int replacing;
    };
    std::vector<Asked> asked;
    std::optional<NetworkCameraEntry> answer;
    std::vector<std::string> questions;
    bool yes = false;
    std::vector<std::string> told;
};

} // namespace

TEST_F(NetworkCameraButtonsTest, AddListsTheCameraAfterTheMachinesDevicesAndBeforeTheSimulatedOnes)
{
    StartWithPrompts();
    AddCamera(kPorch);

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].shown, NetworkCameraEntry{});
    EXPECT_TRUE(asked[0].stored.empty());
    EXPECT_EQ(asked[0].replacing, -1);
    EXPECT_EQ(Stored(), std::vector<NetworkCameraEntry>{kPorch});
    EXPECT_EQ(Position(kPorchListed), static_cast<int>(EnumerateMonitoredDevices().size()));
    EXPECT_EQ(Position("Simulated Camera"), Position(kPorchListed) + 1);
    EXPECT_TRUE(told.empty());

    // Cancel adds nothing.
    answer.reset();
    Button(CModelessDlg::kAddCameraButton).click();
    EXPECT_EQ(Stored(), std::vector<NetworkCameraEntry>{kPorch});
}

TEST_F(NetworkCameraButtonsTest, EditAndRemoveOnlyForANetworkCamera)
{
    StartWithPrompts();
    AddCamera(kPorch);
    for (const std::string& device : {std::string("Simulated Camera"), std::string("Simulated Capture Card"), kPorchListed}) {
        Choose(device);
        const bool network = device == kPorchListed;
        EXPECT_EQ(Button(CModelessDlg::kEditCameraButton).isEnabled(), network) << device;
        EXPECT_EQ(Button(CModelessDlg::kRemoveCameraButton).isEnabled(), network) << device;
        EXPECT_TRUE(Button(CModelessDlg::kAddCameraButton).isEnabled()) << device;
    }
}

TEST_F(NetworkCameraButtonsTest, EditShowsTheStoredCameraAndStoresTheChange)
{
    StartWithPrompts();
    AddCamera(kPorch);
    Choose(kPorchListed);
    answer = kGate;
    Button(CModelessDlg::kEditCameraButton).click();

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].shown, kPorch);
    EXPECT_EQ(asked[1].stored, std::vector<NetworkCameraEntry>{kPorch});
    EXPECT_EQ(asked[1].replacing, 0);
    EXPECT_EQ(Stored(), std::vector<NetworkCameraEntry>{kGate});
    EXPECT_EQ(Position(kPorchListed), -1);
    EXPECT_EQ(Position(kGateListed), static_cast<int>(EnumerateMonitoredDevices().size()));
    EXPECT_TRUE(told.empty());
}

TEST_F(NetworkCameraButtonsTest, RemoveAsksFirstAndRemovesOnlyOnYes)
{
    StartWithPrompts();
    AddCamera(kPorch);
    for (const bool answeredYes : {false, true}) {
        SCOPED_TRACE(answeredYes ? "Yes" : "No");
        Choose(kPorchListed);
        yes = answeredYes;
        Button(CModelessDlg::kRemoveCameraButton).click();
        ASSERT_FALSE(questions.empty());
        EXPECT_EQ(questions.back(), "Remove the network camera Porch?");
        EXPECT_EQ(Stored().empty(), answeredYes);
        EXPECT_EQ(Position(kPorchListed) < 0, answeredYes);
    }
    EXPECT_TRUE(told.empty());
}

TEST_F(NetworkCameraButtonsTest, ARefusalOfTheStoreIsToldAndNoTextHoldsThePassword)
{
    StartWithPrompts();
    AddCamera(kPorch);
    // The window's own dialog would refuse this; the store refuses it too.
    AddCamera({"PORCH", kGate.url});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Another network camera is already called \"PORCH\".");
    EXPECT_EQ(Stored(), std::vector<NetworkCameraEntry>{kPorch});

    Choose(kPorchListed);
    yes = true;
    Button(CModelessDlg::kRemoveCameraButton).click();
    ASSERT_TRUE(DisplayApplied());
    for (const std::string& text : ShownTexts())
        EXPECT_FALSE(Contains(text, kPassword)) << text;
}
