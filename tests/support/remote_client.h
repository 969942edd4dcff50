#pragma once
// Runs the tests' HTTPS client (tests/remote/remote_client.py) against a remote view and
// reads the one line of JSON it prints. The calling thread's events are handled while the
// client runs, so a station on that thread goes on working.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

struct RemoteLogin {
    std::string user;
    std::string password;
};

inline QJsonObject RunRemoteClient(const std::vector<std::string>& arguments, int limitMs = 60000)
{
    QStringList list{QStringLiteral(OSTREVO_REMOTE_CLIENT)};
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess client;
    client.start(QStringLiteral(OSTREVO_PYTHON), list);
    QElapsedTimer waited;
    waited.start();
    while (!client.waitForFinished(10) && waited.elapsed() < limitMs)
        QCoreApplication::processEvents();
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("client did not finish")}};
    }
    const QByteArray out = client.readAllStandardOutput();
    const QJsonDocument document = QJsonDocument::fromJson(out.trimmed());
    if (!document.isObject())
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(out + client.readAllStandardError())}};
    return document.object();
}

// The client's arguments for a login.
inline std::vector<std::string> LoginArguments(const RemoteLogin& login)
{
    return {"--user", login.user, "--password", login.password};
}

inline std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
