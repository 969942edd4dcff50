#pragma once
// A StatusNotifierItem tray on a desktop, as KDE Plasma, GNOME with the AppIndicator
// extension and current XFCE and LXQt panels offer it: a D-Bus session bus of its own,
// the watcher the icons register with (status-notifier-watcher) and a host that shows
// them in a bar along the bottom of the screen (gtk-sni-tray-standalone). Programs given
// Environment() show their tray icons there. Everything started here ends with the
// object.

#include "support/session_programs.h"
#include "support/wait_until.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <map>

class StatusNotifierHost {
public:
    static constexpr int kLimitMs = 60000;

    // The programs this machine lacks, with the Debian packages that bring them.
    static QStringList Missing()
    {
        const std::pair<const char*, const char*> needed[] = {
            {"dbus-daemon", "dbus-daemon"},
            {"dbus-send", "dbus-bin"},
            {"status-notifier-watcher", "haskell-status-notifier-item-utils"},
            {"gtk-sni-tray-standalone", "haskell-gtk-sni-tray-utils"},
        };
        QStringList missing;
        for (const auto& [program, package] : needed) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                missing << QStringLiteral("%1 (package %2)").arg(QLatin1String(program), QLatin1String(package));
        }
        return missing;
    }

    // display: the X display the host's bar shows on.
    explicit StatusNotifierHost(const QString& display)
    {
        const SessionBusStart bus = StartSessionBus(bus_, kLimitMs);
        if (bus.address.isEmpty()) {
            problem_ = bus.problem;
            return;
        }
        environment_ = {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address}, {QStringLiteral("DISPLAY"), display}};
        // The host registers with the watcher, so the watcher comes first.
        Launch(watcher_, QStringLiteral("status-notifier-watcher"), {});
        if (!WaitUntil([&] { return BusHas(QStringLiteral("org.kde.StatusNotifierWatcher")); }, kLimitMs)) {
            problem_ = QStringLiteral("the watcher did not register: ") + QString::fromLocal8Bit(watcher_.readAllStandardError());
            return;
        }
        Launch(host_, QStringLiteral("gtk-sni-tray-standalone"), {QStringLiteral("--bottom"), QStringLiteral("--beginning")});
        if (!WaitUntil([&] { return BusHas(QStringLiteral("org.kde.StatusNotifierHost-")); }, kLimitMs))
            problem_ = QStringLiteral("the tray host did not register: ") + QString::fromLocal8Bit(host_.readAllStandardError());
    }
    ~StatusNotifierHost()
    {
        for (QProcess* process : {&host_, &watcher_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(kLimitMs);
            }
        }
    }
    StatusNotifierHost(const StatusNotifierHost&) = delete;
    StatusNotifierHost& operator=(const StatusNotifierHost&) = delete;

    // What did not start, or nothing when the tray is ready.
    const QString& Problem() const { return problem_; }
    // What a program needs in its environment to show its icon in this tray.
    const std::map<QString, QString>& Environment() const { return environment_; }
    // Whether a name beginning so is on the bus.
    bool BusHas(const QString& namePrefix) const
    {
        QProcess ask;
        Prepare(ask);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.ListNames")});
        if (!ask.waitForFinished(kLimitMs) || ask.exitCode() != 0)
            return false;
        return QString::fromUtf8(ask.readAllStandardOutput()).contains(QLatin1Char('"') + namePrefix);
    }

private:
    void Prepare(QProcess& process) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment_)
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
    }
    void Launch(QProcess& process, const QString& program, const QStringList& arguments)
    {
        Prepare(process);
        StartQuietly(process, program, arguments, kLimitMs);
    }

    QProcess bus_;
    QProcess watcher_;
    QProcess host_;
    std::map<QString, QString> environment_;
    QString problem_;
};
