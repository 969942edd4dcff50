#pragma once
// The "Video Device Setup" window (dialog 130, 229 × 223 dialog units) as Select Device
// shows it while the window has no controls yet: an empty top-level window that lives
// as long as the main window and is only hidden and shown. Window thread only.

#include <QWidget>

class DeviceSetupPlaceholder : public QWidget {
    Q_OBJECT
public:
    DeviceSetupPlaceholder();
};
