/*
 * Connects the controls of the setup window with the station's device setup in both directions. A
 * choice or click goes to setup_ or, for network cameras, through a prompt to cameras_; changes
 * come back through the change listener, which redraws the lists, status and buttons from setup_.
 * The click handlers therefore do not update the lists themselves. The listener and the preview
 * sink point into this dialog, so the constructor installs them once the controls are placed and
 * the destructor withdraws them before the members go.
 */
#include "ostrevo/windows/device_setup_dlg.h"

#include "ostrevo/windows/dialog_units.h"
#include "ostrevo/windows/manual_key.h"
#include "ostrevo/windows/message_boxes.h"
#include "ostrevo/windows/network_camera_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include <algorithm>

namespace {

// The stored network cameras, and the position among them of the camera shown at a
// device position (-1 when none is).
struct StoredCameras {
    std::vector<NetworkCameraEntry> entries;
    int position = -1;
};

// Reads the list from the store at each call, so the position belongs to exactly the entries
// returned with it. The shown camera is found by comparing whole entries; one that is no longer
// stored keeps -1, the same value as for a new camera.
StoredCameras ReadStoredCameras(const std::string& storePath, const std::optional<NetworkCameraEntry>& shown)
{
    CRegistryStore store(storePath, CRegistryStore::Access::ReadOnly);
    StoredCameras stored{ReadNetworkCameras(store)};
    if (shown) {
        const auto it = std::find(stored.entries.begin(), stored.entries.end(), *shown);
        if (it != stored.entries.end())
            stored.position = static_cast<int>(it - stored.entries.begin());
    }
    return stored;
}

} // namespace

// The prompts built here capture this and read openManual_ only when they run, so the order in
// which the two members are initialised does not matter.
CModelessDlg::CModelessDlg(Station& station, WidgetStationDisplay& display, std::function<void()> openManual)
    : QDialog(nullptr), station_(station), setup_(station.Device()), openManual_(std::move(openManual)),
      prompts_(BoxPrompts())
{
    setWindowTitle(QStringLiteral("Video Device Setup"));
    // A caption with the system menu and the close box; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    PlaceControls();
    controls_ = {{kPreviewArea, &preview_},       {kDeviceList, &devices_},
                 {kFormatList, &formats_},        {kInputList, &inputs_},
                 {kInitializeButton, &initialize_}, {kUnInitializeButton, &unInitialize_},
                 {kStatusText, &status_},         {kAddCameraButton, &addCamera_},
                 {kEditCameraButton, &editCamera_}, {kRemoveCameraButton, &removeCamera_}};

    // Chosen is not emitted when ShowSetupState sets a selection, so a refresh from setup_ does
    // not come back to it as a new choice.
    connect(&devices_, &ChoiceListWidget::Chosen, this, [this](int position) { setup_.SelectDevice(position); });
    connect(&formats_, &ChoiceListWidget::Chosen, this, [this](int position) { setup_.SelectFormat(position); });
    connect(&inputs_, &ChoiceListWidget::Chosen, this, [this](int position) { setup_.SelectInput(position); });
    connect(&initialize_, &QPushButton::clicked, this, [this] { InitializeClicked(); });
    connect(&unInitialize_, &QPushButton::clicked, this, [this] { setup_.UnInitialize(); });
    connect(&addCamera_, &QPushButton::clicked, this, [this] { AddCameraClicked(); });
    connect(&editCamera_, &QPushButton::clicked, this, [this] { EditCameraClicked(); });
    connect(&removeCamera_, &QPushButton::clicked, this, [this] { RemoveCameraClicked(); });

    // The list starts disabled and ShowSetupState leaves that state alone; from the registration
    // on, it is switched through inputsTarget_.
    inputs_.setEnabled(false);
    display.RegisterControl(kInputList, inputsTarget_);
    setup_.SetPreviewSink(&preview_);
    // The listener covers later changes; the direct call after it fills the controls for the first
    // time without waiting for one.
    setup_.SetChangeListener([this] { ShowSetupState(); });
    ShowSetupState();
}

CModelessDlg::~CModelessDlg()
{
    // setup_ outlives this dialog while the listener holds this and the sink is a member, so both
    // are taken back first. The members are still alive during this body, including the TearDown
    // below.
    setup_.SetChangeListener(nullptr);
    setup_.SetPreviewSink(nullptr);
    // At the station's end the graph is already down; a window closed before that must
    // not leave the graph painting into a preview area that is gone.
    station_.Capture().TearDown();
}

void CModelessDlg::PlaceControls()
{
    // The units are computed from the dialog's font, so the constructor must set the font before
    // it calls this method.
    const DialogUnits units(font());
    setFixedSize(units.Size(229, 237));

    preview_.setGeometry(units.Rect(7, 7, 215, 149));
    status_.setGeometry(units.Rect(7, 157, 215, 10));
    status_.setAlignment(Qt::AlignCenter);
    status_.setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // The labels end where their lists begin.
    const struct {
        QLabel& label;
        const char* text;
        int x;
        int y;
    } labels[] = {{devicesLabel_, "Devices:", 16, 172}, {formatsLabel_, "Formats:", 14, 185},
                  {inputsLabel_, "Input Pins:", 8, 200}};
    for (const auto& l : labels) {
        l.label.setText(QString::fromLatin1(l.text));
        l.label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The width is whatever is left up to unit 45, so the right edges line up two units before
        // the lists at 47: 16 + 29, 14 + 31 and 8 + 37 all give 45.
        l.label.setGeometry(units.Rect(l.x, l.y - 1, 45 - l.x, 10));
    }
    devices_.setGeometry(units.Rect(47, 170, 125, 12));
    formats_.setGeometry(units.Rect(47, 184, 85, 12));
    inputs_.setGeometry(units.Rect(47, 198, 85, 12));

    initialize_.setText(QStringLiteral("&Initialize"));
    initialize_.setGeometry(units.Rect(175, 169, 45, 14));
    unInitialize_.setText(QStringLiteral("&UnInitialize"));
    unInitialize_.setGeometry(units.Rect(175, 185, 45, 14));
    // Enter never starts or stops the video by itself.
    initialize_.setAutoDefault(false);
    unInitialize_.setAutoDefault(false);

    // Under the device list, as wide as it together.
    const struct {
        QPushButton& button;
        const char* text;
        int x;
    } cameraButtons[] = {{addCamera_, "&Add...", 47}, {editCamera_, "&Edit...", 89}, {removeCamera_, "&Remove", 132}};
    for (const auto& b : cameraButtons) {
        b.button.setText(QString::fromLatin1(b.text));
        // The last button ends at 132 + 40 = 172, the same unit as the device list at 47 + 125.
        b.button.setGeometry(units.Rect(b.x, 216, 40, 14));
        b.button.setAutoDefault(false);
    }
}

// Copies the whole state each time instead of tracking what changed. ShowEntries refills a list
// only when its entries differ, so frequent calls do not close an open drop-down.
void CModelessDlg::ShowSetupState()
{
    devices_.ShowEntries(setup_.Devices());
    devices_.setEnabled(setup_.Devices().Enabled());
    formats_.ShowEntries(setup_.Formats());
    formats_.setEnabled(setup_.Formats().Enabled());
    inputs_.ShowEntries(setup_.Inputs());
    status_.setText(QString::fromStdString(setup_.StatusText()));
    // CameraAt gives an entry only when the selected device is a network camera; for other
    // devices, Edit and Remove are greyed out.
    const bool networkCamera = cameras_.CameraAt(setup_.Devices().Selected()).has_value();
    editCamera_.setEnabled(networkCamera);
    removeCamera_.setEnabled(networkCamera);
}

CModelessDlg::NetworkCameraPrompts CModelessDlg::BoxPrompts()
{
    NetworkCameraPrompts prompts;
    prompts.askCamera = [this](const NetworkCameraEntry& shown, const std::vector<NetworkCameraEntry>& stored,
                               int replacing) { return AskNetworkCamera(this, shown, stored, replacing, openManual_); };
    prompts.askYes = [this](const std::string& question) {
        // No is the default button, so pressing Enter alone does not remove a camera.
        return QMessageBox::question(this, QStringLiteral("Network Camera"), QString::fromStdString(question),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    prompts.tell = [](const std::string& problem) {
        MessageBoxes().Show(problem, "Network Camera", MessageIcon::Warning);
    };
    return prompts;
}

void CModelessDlg::AddCameraClicked()
{
    // No camera is shown at a device position yet, so only the entries are used. The empty entry
    // and -1 tell the prompt that this is a new camera.
    const StoredCameras stored = ReadStoredCameras(setup_.Capture().StorePath(), std::nullopt);
    if (const std::optional<NetworkCameraEntry> camera = prompts_.askCamera({}, stored.entries, -1))
        ShowRefusal(cameras_.Add(*camera));
}

void CModelessDlg::EditCameraClicked()
{
    // Two positions are in play here: the one in the device list, which cameras_ takes, and the
    // one among the stored cameras, which the prompt takes. They need not be equal, because the
    // device list can also hold devices that are not network cameras.
    const int position = setup_.Devices().Selected();
    const std::optional<NetworkCameraEntry> shown = cameras_.CameraAt(position);
    if (!shown)
        return;
    const StoredCameras stored = ReadStoredCameras(setup_.Capture().StorePath(), shown);
    if (const std::optional<NetworkCameraEntry> camera = prompts_.askCamera(*shown, stored.entries, stored.position))
        ShowRefusal(cameras_.Edit(position, *camera));
}

void CModelessDlg::RemoveCameraClicked()
{
    const int position = setup_.Devices().Selected();
    const std::optional<NetworkCameraEntry> camera = cameras_.CameraAt(position);
    // The camera is tested first because the question uses its name; with no network camera
    // selected, nothing is asked.
    if (camera && prompts_.askYes("Remove the network camera " + camera->name + "?"))
        ShowRefusal(cameras_.Remove(position));
}

// The camera commands return the reason for a refusal, or nothing when they went through, so
// success shows no message.
void CModelessDlg::ShowRefusal(const std::optional<std::string>& problem)
{
    if (problem)
        prompts_.tell(*problem);
}

void CModelessDlg::InitializeClicked()
{
    setup_.InitializeSelected();
    // A failure's message box may have taken the front.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

// Moving before showing lets the window appear at its place at once. For a window that is already
// visible show() changes nothing, so raise and activateWindow bring it forward.
void CModelessDlg::ShowSetup(const QPoint& place)
{
    move(place);
    show();
    raise();
    activateWindow();
}

QWidget* CModelessDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

// F1 is tried first. Escape must be caught here because QDialog would otherwise reject the dialog
// and hide it.
void CModelessDlg::keyPressEvent(QKeyEvent* event)
{
    if (OpenManualOnF1(event, openManual_))
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        // The window is never ended by a key; the close box hides it.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Ignoring the event stops Qt from closing the window, and hide() takes it off the screen. setup_
// is not touched, so video that is running goes on, and ShowSetup brings back the same window.
void CModelessDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}
