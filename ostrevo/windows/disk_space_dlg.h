#pragma once
// The "Disk Space" dialog (Options > Disk Space...): the free-space floor that every
// station copy keeps on the disks holding archive folders, as a share in % or a size in
// GB, and each such disk with its size, its free space and what the archive images on
// it take. OK checks the floor (0 to 50 %, a size smaller than the smallest of those
// disks), stores it for every copy and tells the archive keeper to read it again.
// Modal over the main window only; window thread only.

#include "common/user_messages.h"
#include "ostrevo/settings/free_space_floor.h"
#include "ostrevo/shell/station.h"
#include "ostrevo/windows/control_map.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>

class CDiskSpaceDlg : public QDialog {
public:
    // The Options menu's command.
    static constexpr int kCommand = 32790;
    // Control ids.
    static constexpr int kFloorField = 1201;
    static constexpr int kUnitChoice = 1202; // "%" or "GB"
    static constexpr int kDiskList = 1203;
    static constexpr int kOkButton = 1;
    static constexpr int kCancelButton = 2;

    // owner: the main window. openManual may be empty. All outlive the dialog.
    CDiskSpaceDlg(Station& station, UserMessages& messages, QWidget& owner, std::function<void()> openManual);

    // Fills the controls and runs the dialog; the dialog's result (rejected, after a
    // message, when the settings could not be had in time).
    int Open();
    // The dialog's initialisation without running it: the stored floor, and the disks of
    // every station copy's archives. False, after a message, when the station's settings
    // could not be had in time.
    bool FillControls();

    QWidget* Control(int controlId) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceControls();
    void OkClicked();
    // The floor typed in, or nothing after telling why it cannot be kept.
    std::optional<FreeSpaceFloor> FloorTyped();

    Station& station_;
    UserMessages& messages_;
    std::function<void()> openManual_;
    int64_t smallestDiskBytes_ = 0;

    QGroupBox floorGroup_{this};
    QLabel explanation_{this};
    QLabel floorLabel_{this};
    QLineEdit floor_{this};
    QComboBox unit_{this};
    QLabel disksLabel_{this};
    QTreeWidget disks_{this};
    QPushButton ok_{this};
    QPushButton cancel_{this};
    ControlMap controls_;
};
