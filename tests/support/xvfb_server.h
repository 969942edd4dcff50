#pragma once
// An X server (Xvfb) on a display of its own, ended with the object:
// for the tests that run a program's windows in a real server.

#include "common/unique_handles.h"
#include "support/wait_until.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cstring>
#include <random>

#include <sys/socket.h>
#include <sys/un.h>

class XvfbServer {
public:
    static constexpr int kLimitMs = 60000;

    XvfbServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // Test programs running side by side each start servers: a random display number
        // keeps them apart, and the server's lock file says whose the display is.
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> numbers(100, 30000);
        for (int attempt = 0; attempt < 10 && display_.isEmpty(); ++attempt) {
            const QString display = QStringLiteral(":%1").arg(numbers(random));
            process_.start(xvfb, {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1280x1024x24")});
            if (!process_.waitForStarted(kLimitMs))
                return;
            const bool ours = WaitUntil([&] {
                return process_.state() == QProcess::NotRunning
                       || (LockHolder(display) == process_.processId() && Accepts(display));
            }, kLimitMs) && process_.state() == QProcess::Running;
            if (ours)
                display_ = display;
            else
                Stop();
        }
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }
    // ":N", or empty when the server did not come up.
    const QString& Display() const { return display_; }

private:
    // The process that holds the display, as its lock file names it; 0 when none.
    static qint64 LockHolder(const QString& display)
    {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display.mid(1)));
        if (!lock.open(QIODevice::ReadOnly))
            return 0;
        return lock.readAll().trimmed().toLongLong();
    }
    // Whether the server takes connections: it makes its lock file before its socket.
    static bool Accepts(const QString& display)
    {
        const QByteArray path = QStringLiteral("/tmp/.X11-unix/X%1").arg(display.mid(1)).toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        return socket && ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    void Stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(kLimitMs);
        }
    }

    QProcess process_;
    QString display_;
};
