#pragma once
// What the tests' private sessions (an X desktop, a media server, a tray host) share:
// a D-Bus session bus of their own, and helper programs started quietly. Each session
// gives a program its environment before starting it here.

#include "support/wait_until.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts a program with its standard output thrown away; its error stream is kept for
// the problem a session reports when the program does not come up.
inline void StartQuietly(QProcess& process, const QString& program, const QStringList& arguments, int limitMs)
{
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForStarted(limitMs);
}

// The address of a session bus started on the process (at the address given, else at one
// the bus chooses), or why it did not start.
struct SessionBusStart {
    QString address;
    QString problem;
};

inline SessionBusStart StartSessionBus(QProcess& bus, int limitMs, const QString& address = {})
{
    QStringList arguments{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
    if (!address.isEmpty())
        arguments << QStringLiteral("--address=") + address;
    bus.start(QStringLiteral("dbus-daemon"), arguments);
    if (!bus.waitForStarted(limitMs)
        || !WaitUntil([&] { return bus.canReadLine() || bus.state() == QProcess::NotRunning; }, limitMs)
        || !bus.canReadLine())
        return {{}, QStringLiteral("the D-Bus session bus did not start: ") + QString::fromLocal8Bit(bus.readAllStandardError())};
    return {QString::fromLocal8Bit(bus.readLine()).trimmed(), {}};
}
