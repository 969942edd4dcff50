#include "ostrevo/windows/system_tray.h"

#include "ostrevo/windows/tray_menu_copy.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>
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
    tip_ = tip;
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

QIcon CSystemTray::AlarmIcon()
{
    QPixmap picture = StationIcon().pixmap(64, 64);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(QColor(220, 0, 0));
    painter.drawEllipse(QRectF(34, 34, 28, 28));
    painter.end();
    return QIcon(picture);
}

void CSystemTray::ShowAlarms(const std::vector<std::string>& alarms)
{
    std::string tip = tip_;
    for (const std::string& alarm : alarms)
        tip += "\n" + alarm;
    icon_.setToolTip(QString::fromStdString(tip));
    const bool mark = !alarms.empty();
    if (mark != alarmMark_)
        icon_.setIcon(mark ? AlarmIcon() : StationIcon());
    alarmMark_ = mark;
}

void CSystemTray::ShowBalloon(const std::string& title, const std::string& text)
{
    if (added_)
        icon_.showMessage(QString::fromStdString(title), QString::fromStdString(text), QSystemTrayIcon::Warning);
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
