#include "ostrevo/windows/muxer_dlg.h"

#include "ostrevo/windows/dialog_units.h"
#include "ostrevo/windows/manual_key.h"
#include "ostrevo/windows/message_boxes.h"
#include "ostrevo/windows/station_dlg.h"

#include <QKeyEvent>
#include <QMetaObject>

#include <string>

namespace {

constexpr const char* kMultiplexingCaption = "Multiplexing";

// The main window's View command for the ticked inputs, first match wins: inputs 7 or 8
// need eight panes, 5 or 6 six, 2 to 4 four; a single camera otherwise.
int ViewCommandFor(bool multiplexing, const std::array<bool, kSlotCount>& ticked)
{
    if (multiplexing) {
        if (ticked[6] || ticked[7])
            return CStationDlg::kEightCamerasCommand;
        if (ticked[4] || ticked[5])
            return CStationDlg::kSixCamerasCommand;
        if (ticked[1] || ticked[2] || ticked[3])
            return CStationDlg::kFourCamerasCommand;
    }
    return CStationDlg::kOneCameraCommand;
}

} // namespace

CMuxerDlg::CMuxerDlg(Station& station, UserMessages& messages, CStationDlg& owner, std::function<void()> openManual)
    : QDialog(&owner), station_(station), messages_(messages), owner_(owner), openManual_(std::move(openManual))
{
    setWindowTitle(QStringLiteral("Muliplexer / Demulitplexer Options"));
    // Over the main window alone: the device setup window stays usable meanwhile.
    setWindowModality(Qt::WindowModal);
    // A caption with the system menu and the close box; no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    PlaceControls();

    controls_[kEnableMuxing] = &enableMuxing_;
    controls_[kSpeedField] = &speed_;
    controls_[kOkButton] = &ok_;
    controls_[kCancelButton] = &cancel_;
    for (int s = 0; s < kSlotCount; ++s)
        controls_[kFirstInput + s] = &inputs_[s];

    connect(&ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(&cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CMuxerDlg::PlaceControls()
{
    const DialogUnits units(font());
    setFixedSize(units.Size(208, 178));

    frame_.setGeometry(units.Rect(7, 2, 194, 169));
    explanation_.setGeometry(units.Rect(13, 13, 181, 27));
    explanation_.setWordWrap(true);
    explanation_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_.setText(QStringLiteral(
        "The Video Muxer and DeMuxer will allow you to view all the video inputs on your DVR or Capture Device "
        "Even though there is only one Video Decoder Output"));
    enableMuxing_.setText(QStringLiteral("&Enable Video Muxing"));
    enableMuxing_.setGeometry(units.Rect(60, 43, 81, 10));

    inputsGroup_.setTitle(QStringLiteral("Select Video Inputs to be used"));
    inputsGroup_.setGeometry(units.Rect(46, 58, 116, 63));
    // Four boxes under each other in two columns; created after the group, so they stand
    // over it.
    for (int s = 0; s < kSlotCount; ++s) {
        QCheckBox& box = inputs_[s];
        box.setParent(this);
        box.setText(QStringLiteral("Input &%1").arg(s + 1));
        box.setGeometry(units.Rect(s < 4 ? 60 : 111, 72 + 10 * (s % 4), 39, 10));
    }

    speedLabel_.setText(QStringLiteral("Mux Speed"));
    speedLabel_.setGeometry(units.Rect(39, 128, 37, 8));
    speed_.setGeometry(units.Rect(78, 125, 40, 14));
    msLabel_.setText(QStringLiteral("ms"));
    msLabel_.setGeometry(units.Rect(122, 128, 12, 8));

    ok_.setText(QStringLiteral("&OK"));
    ok_.setGeometry(units.Rect(50, 151, 50, 14));
    ok_.setDefault(true);
    cancel_.setText(QStringLiteral("&Cancel"));
    cancel_.setGeometry(units.Rect(106, 151, 50, 14));
    cancel_.setAutoDefault(false);
    // The boxes and the buttons were made before the field; the keyboard follows the
    // dialog's order.
    QWidget::setTabOrder(&enableMuxing_, &inputs_[0]);
    for (int s = 1; s < kSlotCount; ++s)
        QWidget::setTabOrder(&inputs_[s - 1], &inputs_[s]);
    QWidget::setTabOrder(&inputs_[kSlotCount - 1], &speed_);
    QWidget::setTabOrder(&speed_, &ok_);
    QWidget::setTabOrder(&ok_, &cancel_);
}

int CMuxerDlg::Open()
{
    return FillControls() ? exec() : QDialog::Rejected;
}

bool CMuxerDlg::FillControls()
{
    const int videoInputs = station_.Capture().ListVideoInputs(nullptr);
    if (videoInputs < 2) {
        messages_.Show("The currently selected video device eithor does not have\nenough input pins to multiplex, or "
                       "is not Initialized.",
                       "Cannot Multiplex", MessageIcon::Warning);
        return false;
    }
    StationSettings& settings = station_.Settings();
    const auto lock = settings.Lock();
    if (!lock) {
        messages_.Show("The settings are in use by the station and could not be read. Please try again.",
                       kMultiplexingCaption, MessageIcon::Warning);
        return false;
    }
    for (int s = 0; s < kSlotCount; ++s) {
        inputs_[s].setChecked(settings.Cameras[s].MuxerInputs != 0);
        // A stored choice of an input the device lacks stays visible, and counts.
        inputs_[s].setEnabled(s < videoInputs);
    }
    enableMuxing_.setChecked(settings.EnableMux != 0);
    speed_.setText(QString::number(settings.MuxerSpeed));
    return true;
}

void CMuxerDlg::OkClicked()
{
    const int32_t speedMs = ParseDecimalLikeAtoi(speed_.text().toStdString());
    if (speedMs > kMuxerSpeedMaxMs || speedMs < kMuxerSpeedMinMs) {
        messages_.Show("Mux Speed Cannot be Greater than 15000ms or Less Than 100ms", kInvalidValueCaption,
                       MessageIcon::Warning);
        return;
    }
    std::array<bool, kSlotCount> ticked{};
    int tickedCount = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        ticked[s] = inputs_[s].isChecked();
        tickedCount += ticked[s] ? 1 : 0;
    }
    const bool multiplexing = enableMuxing_.isChecked();
    if (tickedCount < 2 && multiplexing) {
        messages_.Show("At least 2 Inputs must be selected to Enable Multiplexing", kInvalidValueCaption,
                       MessageIcon::Warning);
        return;
    }

    StationSettings& settings = station_.Settings();
    if (auto lock = settings.Lock()) {
        for (int s = 0; s < kSlotCount; ++s)
            settings.Cameras[s].MuxerInputs = ticked[s] ? 1 : 0;
        settings.EnableMux = multiplexing ? 1 : 0;
        settings.MuxerSpeed = speedMs;
    } else {
        messages_.Show("The settings are in use by the station and could not be changed. Please try again.",
                       kMultiplexingCaption, MessageIcon::Warning);
        return;
    }
    // Handled by the main window once this dialog has ended.
    const int viewCommand = ViewCommandFor(multiplexing, ticked);
    QMetaObject::invokeMethod(
        &owner_,
        [owner = &owner_, viewCommand] {
            if (QAction* command = owner->Command(viewCommand))
                command->trigger();
        },
        Qt::QueuedConnection);
    station_.SaveAndReloadSettings();
    accept();
}

QWidget* CMuxerDlg::Control(int controlId) const
{
    return FindControl(controls_, controlId);
}

void CMuxerDlg::keyPressEvent(QKeyEvent* event)
{
    if (!OpenManualOnF1(event, openManual_))
        QDialog::keyPressEvent(event);
}
