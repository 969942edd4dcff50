#pragma once
// Opens the camera options of a slot (a double-click on its pane) as a modal dialog, one
// at a time: asked again while one is open, it brings that one to the front. Window
// thread only.

#include "ostrevo/windows/options_dlg.h"

#include <QPointer>

class CameraOptionsLauncher {
public:
    // The station and messages outlive the launcher.
    CameraOptionsLauncher(Station& station, UserMessages& messages, OptionsDlgHooks hooks);

    // Runs the dialog of slot (0..7) over parent until it closes.
    void Open(int slot, QWidget* parent);
    // The dialog open now, or null.
    COptionsDlg* OpenDialog() const { return open_.data(); }

private:
    Station& station_;
    UserMessages& messages_;
    OptionsDlgHooks hooks_;
    QPointer<COptionsDlg> open_;
};
