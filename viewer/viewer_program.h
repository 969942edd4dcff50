#pragma once
// The viewer program once its application object exists: numbers and times in the C
// locale, the station's settings store opened read-only (a missing store reads as
// empty), message boxes over the window, and the window run modally. Window thread only.

#include "common/registry_store.h"
#include "viewer/message_box_messages.h"
#include "viewer/viewer_dlg.h"

#include <memory>

class ViewerProgram {
public:
    ViewerProgram();
    ViewerProgram(const ViewerProgram&) = delete;
    ViewerProgram& operator=(const ViewerProgram&) = delete;

    CViewerDlg& Window() { return *window_; }
    // Runs the window until it ends; the program's exit code.
    int Run();

private:
    std::unique_ptr<CRegistryStore> store_;
    MessageBoxMessages messages_;
    // Declared last: the window uses the store and the messages.
    std::unique_ptr<CViewerDlg> window_;
};
