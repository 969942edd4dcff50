#include "ostrevo/windows/system_tray.h"

#include "ostrevo/windows/tray_menu_copy.h"

#include <QString>

#include <utility>

// The icon lives in a static library, whose resource registration the linker would
// otherwise drop. Outside any namespace, as Q_INIT_RESOURCE requires.
static void LoadStationIconResource()
{
    Q_INIT_RESOURCE(station_icon);
}

CSystemTray::CSystemTray(const std::string& tip, HostCheck hostCheck, QObject* parent)
    : QObject(parent),
      hostCheck_(hostCheck ? std::move(hostCheck) : HostCheck(&QSystemTrayIcon::isSystemTrayAvailable)),
      separator_(menu_.addSeparator()),
      restoreAction_(menu_.addAction(QStringLiteral("&Restore"))),
      exitAction_(menu_.addAction(QStringLiteral("&Exit"))),
      icon_(this)
{
    restoreAction_->setData(kRestoreCommand);
    menu_.setDefaultAction(restoreAction_);
    exitAction_->setData(kExitCommand);
    connect(restoreAction_, &QAction::triggered, this, &CSystemTray::Restore);
    connect(exitAction_, &QAction::triggered, this, &CSystemTray::Exit);

    icon_.setIcon(StationIcon());
    icon_.setToolTip(QString::fromStdString(tip));
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, &CSystemTray::OnActivated);

    connect(&hostTimer_, &QTimer::timeout, this, &CSystemTray::CheckHost);
    hostTimer_.start(kHostCheckPeriod);
    CheckHost();
}

QIcon CSystemTray::StationIcon()
{
    LoadStationIconResource();
    return QIcon(QStringLiteral(":/ostrevo/ostrevo.png"));
}

void CSystemTray::CheckHost()
{
    const bool hostThere = hostCheck_();
    if (hostThere == added_)
        return;
    // A host that went away takes the icon with it; hiding it here makes the next
    // host's arrival add it afresh.
    icon_.setVisible(hostThere);
    added_ = hostThere;
}

void CSystemTray::CopyMenus(const QMenuBar& menus)
{
    QAction* top = separator_;
    for (QAction* entry : menus.actions()) {
        if (QMenu* menu = entry->menu())
            top = InsertMenuCopy(menu_, top, *menu).menuAction();
    }
}

void CSystemTray::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    // An XEmbed tray reports a double-click as such; a StatusNotifierItem host (KDE
    // Plasma, GNOME's AppIndicator extension, current XFCE and LXQt panels) reports every
    // click, single or double, as Trigger, and which kind of host shows the icon is not
    // told. Restoring a shown window only raises it, so both restore.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        Restore();
}

void CSystemTray::Restore()
{
    if (restore_)
        restore_();
}

void CSystemTray::Exit()
{
    if (exit_)
        exit_();
}
