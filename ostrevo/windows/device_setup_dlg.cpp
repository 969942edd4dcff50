#include "ostrevo/windows/device_setup_dlg.h"

#include "ostrevo/windows/dialog_units.h"

#include <QCloseEvent>
#include <QKeyEvent>

CModelessDlg::CModelessDlg(Station& station, WidgetStationDisplay& display, std::function<void()> openManual)
    : QDialog(nullptr), station_(station), setup_(station.Device()), openManual_(std::move(openManual))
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
                 {kStatusText, &status_}};

    connect(&devices_, &ChoiceListWidget::Chosen, this, [this](int position) { setup_.SelectDevice(position); });
    connect(&formats_, &ChoiceListWidget::Chosen, this, [this](int position) { setup_.SelectFormat(position); });
    connect(&inputs_, &ChoiceListWidget::Chosen, this, [this](int position) { setup_.SelectInput(position); });
    connect(&initialize_, &QPushButton::clicked, this, [this] { InitializeClicked(); });
    connect(&unInitialize_, &QPushButton::clicked, this, [this] { setup_.UnInitialize(); });

    inputs_.setEnabled(false);
    display.RegisterControl(kInputList, inputsTarget_);
    setup_.SetPreviewSink(&preview_);
    setup_.SetChangeListener([this] { ShowSetupState(); });
    ShowSetupState();
}

CModelessDlg::~CModelessDlg()
{
    setup_.SetChangeListener(nullptr);
    setup_.SetPreviewSink(nullptr);
    // At the station's end the graph is already down; a window closed before that must
    // not leave the graph painting into a preview area that is gone.
    station_.Capture().TearDown();
}

void CModelessDlg::PlaceControls()
{
    const DialogUnits units(font());
    setFixedSize(units.Size(229, 223));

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
}

void CModelessDlg::ShowSetupState()
{
    devices_.ShowEntries(setup_.Devices());
    devices_.setEnabled(setup_.Devices().Enabled());
    formats_.ShowEntries(setup_.Formats());
    formats_.setEnabled(setup_.Formats().Enabled());
    inputs_.ShowEntries(setup_.Inputs());
    status_.setText(QString::fromStdString(setup_.StatusText()));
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

void CModelessDlg::ShowSetup(const QPoint& place)
{
    move(place);
    show();
    raise();
    activateWindow();
}

QWidget* CModelessDlg::Control(int controlId) const
{
    const auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : it->second;
}

void CModelessDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        if (openManual_)
            openManual_();
        event->accept();
        return;
    case Qt::Key_Escape:
        // The window is never ended by a key; the close box hides it.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CModelessDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}
