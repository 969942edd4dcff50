#pragma once
// The camera options of one slot (dialog 132, "Options for Camera %c", 425 × 185 dialog
// units): saving, JPEG quality, static file and archive folder, retention, overlay,
// rotation and flips, motion threshold. OK and Apply check what was typed (each refusal
// is an "Invalid Value" message and stores nothing), make the folders named, store the
// values in the slot's settings, save all settings and have the main window and both
// workers pick them up. The font and colour choosers store their choice and everything
// the other fields hold at once, unchecked, so Cancel afterwards keeps it. Modal over the
// main window only. Window thread only; the settings lock is held only while controls
// are filled or read.

#include "common/user_messages.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/choosers.h"
#include "ostrevo/windows/control_map.h"
#include "ostrevo/windows/dialog_units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the options dialog asks of the parts around it.
struct OptionsDlgHooks {
    FontChooser chooseFont = SystemFontChooser();
    ColorChooser chooseColor = SystemColorChooser();
    // The manual (F1); nothing when empty.
    std::function<void()> openManual;
};

class COptionsDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of dialog 132.
    static constexpr int kEnableOverlay = 1007;
    static constexpr int kStaticMotion = 1009;
    static constexpr int kArchiveMotion = 1010;
    static constexpr int kStaticSave = 1011;
    static constexpr int kArchiving = 1012;
    static constexpr int kFlipHorizontally = 1013;
    static constexpr int kFlipVertically = 1014;
    static constexpr int kSaveEvery = 1042;
    static constexpr int kJpegQuality = 1043;
    static constexpr int kStaticFile = 1044;
    static constexpr int kArchivePath = 1045;
    static constexpr int kDays = 1046;
    static constexpr int kHours = 1047;
    static constexpr int kMinutes = 1048;
    static constexpr int kTriggerLevel = 1049;
    static constexpr int kSaveCount = 1050;
    static constexpr int kOverlayText = 1016;
    static constexpr int kOverlayEffect = 1073;
    static constexpr int kVerticalAlign = 1002;
    static constexpr int kHorizontalAlign = 1001;
    static constexpr int kRotation = 1003;
    static constexpr int kBackgroundColor = 1005;
    static constexpr int kTextFont = 1041;
    static constexpr int kOk = 1004;
    static constexpr int kApply = 1051;
    static constexpr int kCancel = 2;

    // Filled from the slot's settings (0..7); the station and messages outlive the dialog.
    COptionsDlg(Station& station, int slot, UserMessages& messages, OptionsDlgHooks hooks = {},
                QWidget* parent = nullptr);
    ~COptionsDlg() override;

    int Slot() const { return slot_; }
    // A control by its id; null for others.
    QWidget* Control(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void FillControls();
    // Shows the first refusal and returns false; true when every check passed (the
    // folders named exist then, and the archive folder shows with one trailing "/").
    bool ValidateControls();
    // Stores the controls in the slot's settings, then saves and reloads. False when the
    // settings could not be had; the person has been told.
    bool ApplyControls();
    void OnOK();
    void OnApply();
    void OnTextFont();
    void OnBackgroundColor();
    void Refuse(const std::string& text);
    void TellSettingsBusy();

    template <typename Widget>
    Widget& Place(Widget& control, int controlId, int x, int y, int width, int height);
    void AddLabel(const char* text, int x, int y, int width);
    QGroupBox& AddGroup(const char* title, int x, int y, int width, int height);

    Station& station_;
    StationSettings& settings_;
    const int slot_;
    UserMessages& messages_;
    OptionsDlgHooks hooks_;
    const DialogUnits units_{DialogFont()};

    // Kept below the controls they frame.
    std::vector<std::unique_ptr<QGroupBox>> groups_;
    std::vector<std::unique_ptr<QLabel>> labels_;

    QCheckBox staticSave_{this};
    QCheckBox archiving_{this};
    QCheckBox staticMotion_{this};
    QCheckBox archiveMotion_{this};
    QLineEdit savePeriod_{this};
    QLineEdit quality_{this};
    QLineEdit staticFile_{this};
    QLineEdit archivePath_{this};
    QLineEdit days_{this};
    QLineEdit hours_{this};
    QLineEdit minutes_{this};
    QLineEdit triggerLevel_{this};
    QLineEdit saveCount_{this};
    QCheckBox enableOverlay_{this};
    QComboBox overlayEffect_{this};
    QComboBox horizontalAlign_{this};
    QComboBox verticalAlign_{this};
    QPushButton backgroundColor_{this};
    QPushButton textFont_{this};
    QLineEdit overlayText_{this};
    QComboBox rotation_{this};
    QCheckBox flipHorizontally_{this};
    QCheckBox flipVertically_{this};
    QPushButton ok_{this};
    QPushButton apply_{this};
    QPushButton cancel_{this};

    ControlMap controls_;
};
