/*
 * Keeps a guarded pointer to a dialog on Open's own stack, so a call made during its modal loop
 * finds it.
 */
#include "ostrevo/windows/options_launcher.h"

CameraOptionsLauncher::CameraOptionsLauncher(Station& station, UserMessages& messages, OptionsDlgHooks hooks)
    : station_(station), messages_(messages), hooks_(std::move(hooks))
{
}

void CameraOptionsLauncher::Open(int slot, QWidget* parent)
{
    if (open_) {
        open_->raise();
        open_->activateWindow();
        return;
    }
    COptionsDlg dialog(station_, slot, messages_, hooks_, parent);
    // The QPointer turns null when the dialog is destroyed on return, so it needs no reset.
    open_ = &dialog;
    dialog.exec();
}
