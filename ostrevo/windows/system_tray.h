#pragma once
// The station's icon in the desktop's notification area (menu 134): its tip names the
// copy ("Ostrevo %d"); its menu holds copies of the main window's menus, then Restore
// (the default) and Exit; activating the icon restores the main window. Where no tray
// host runs, the icon is not shown, Available() is false and the menu's hooks still
// work; a host that appears later (or comes back after a restart) is noticed by a check
// every few seconds and gets the icon. While alarms are active the icon carries a red
// mark and the tip lists them under the copy's name. Window thread only.

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CSystemTray : public QObject {
    Q_OBJECT
public:
    // The icon's identifier, which is also the menu's.
    static constexpr int kMenuId = 134;
    // The command ids the menu's actions carry as their data.
    static constexpr int kRestoreCommand = 32785;
    static constexpr int kExitCommand = 32784;
    static constexpr std::chrono::milliseconds kHostCheckPeriod{std::chrono::seconds(3)};

    // Whether a tray host is there to show the icon now.
    using HostCheck = std::function<bool()>;

    // tip: the station's tray tip. hostCheck is asked at once and then every
    // kHostCheckPeriod; it is QSystemTrayIcon::isSystemTrayAvailable unless given.
    explicit CSystemTray(const std::string& tip, HostCheck hostCheck = {}, QObject* parent = nullptr);

    // Called for "&Restore" and when the icon is activated.
    void SetRestoreHook(std::function<void()> hook) { restore_ = std::move(hook); }
    // Called for "&Exit".
    void SetExitHook(std::function<void()> hook) { exit_ = std::move(hook); }

    // Puts copies of the menu bar's menus above Restore, the last one first (Help, View,
    // Options, Device, File). A copied item does nothing once its original is gone.
    void CopyMenus(const QMenuBar& menus);

    // The alarms active now, as a person reads them; none takes the mark away.
    void ShowAlarms(const std::vector<std::string>& alarms);
    bool ShowsAlarmMark() const { return alarmMark_; }
    // A balloon message at the icon, where a tray host shows the icon.
    void ShowBalloon(const std::string& title, const std::string& text);

    // Whether the icon is shown in a tray host.
    bool Available() const { return added_; }
    QString Tip() const { return icon_.toolTip(); }
    QMenu& Menu() { return menu_; }
    QAction& RestoreAction() { return *restoreAction_; }
    QAction& ExitAction() { return *exitAction_; }

    // The station's icon: a camera, 64 x 64.
    static QIcon StationIcon();
    // The same with a red mark in its lower right corner.
    static QIcon AlarmIcon();

private:
    void CheckHost();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void Restore();
    void Exit();

    HostCheck hostCheck_;
    QMenu menu_;
    // Above Restore; the copied menus stand above it.
    QAction* separator_;
    QAction* restoreAction_;
    QAction* exitAction_;
    QSystemTrayIcon icon_;
    QTimer hostTimer_;
    bool added_ = false;
    std::string tip_;
    bool alarmMark_ = false;
    std::function<void()> restore_;
    std::function<void()> exit_;
};
