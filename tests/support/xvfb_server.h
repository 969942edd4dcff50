#pragma once
// An X server (Xvfb) on a display of its own, ended with the object:
// for the tests that run a program's windows in a real server.

#include "support/wait_until.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <random>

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
                return process_.state() == QProcess::NotRunning || LockHolder(display) == process_.processId();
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
